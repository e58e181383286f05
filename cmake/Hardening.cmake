# The hardening of Debian's dpkg-buildflags (hardening=+all) in every build of the project,
# tests and tools included: stack protector, format checks, PIE, full RELRO with immediate
# binding, and FORTIFY_SOURCE where it can work; stack clash protection too, which newer
# dpkg-buildflags add. (Control-flow protection is left out: Debian 12's crt1.o has no CET
# marking, so the linker would drop it from every program anyway.)
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -fstack-clash-protection -Wformat
                    -Werror=format-security)
add_link_options(LINKER:-z,relro LINKER:-z,now)

# FORTIFY_SOURCE needs the optimiser (glibc warns and ignores it at -O0), and the sanitizers
# bring their own checked copies of the functions it replaces, so it is left out of those
# builds. -U first: some compilers define it themselves, and a redefinition would warn.
if(NOT QUILLET_SANITIZE AND NOT QUILLET_TSAN)
    add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE>"
                        "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>")
endif()
