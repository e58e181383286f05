// A player module that claims the version it is built with (STUB_MODULE_VERSION), or none, as
// a module from before versions were checked. It makes no engine.

#include <QtGlobal>

#include "runtime/qt/player_engine.h"

#ifdef STUB_MODULE_VERSION
extern "C" Q_DECL_EXPORT int quillet_player_module_version() {
    return STUB_MODULE_VERSION;
}
#endif

extern "C" Q_DECL_EXPORT quillet::PlayerEngine* quillet_make_player_engine(
    quillet::PlayerReports /*reports*/) {
    return nullptr;
}
