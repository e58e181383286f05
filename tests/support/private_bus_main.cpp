// The main of the test programs that talk over D-Bus: one private session bus for the whole
// run, started before Qt so that the program's session bus is that one.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tests/support/private_session_bus.h"

namespace quillet::testing_support {
namespace {

const PrivateSessionBus* runBus = nullptr;

}  // namespace

const std::string& RunBusAddress() {
    static const std::string none;
    return runBus ? runBus->Address() : none;
}

}  // namespace quillet::testing_support

int main(int argc, char** argv) {
    quillet::testing_support::PrivateSessionBus bus;
    quillet::testing_support::runBus = &bus;
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
