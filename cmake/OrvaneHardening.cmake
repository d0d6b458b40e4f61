# Hardening of every binary built, carried by orvane_options like the warnings. orvane and
# orvane-config may be given cap_net_raw and cap_net_admin (orvane-setcap), so a memory error in
# them is worth more to an attacker than in an ordinary program.
#   - a canary in every function with an array or an address taken of a local;
#   - position-independent executables, so that the address space layout is randomised;
#   - relocations made read-only and every symbol bound at start (no writable lazy-binding table);
#   - libc's checked variants of the string, memory and printf calls where the compiler knows the
#     size of the destination (_FORTIFY_SOURCE): only in optimised builds, where the checks
#     exist (without optimisation glibc warns and ignores it), not under the sanitizers, whose
#     own checks the fortified calls would bypass, and not when the compiler or the flags a
#     builder passed already define it (a second definition is an error under -Werror).

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set_property(TARGET orvane_options PROPERTY INTERFACE_POSITION_INDEPENDENT_CODE ON)
target_compile_options(orvane_options INTERFACE -fstack-protector-strong)
target_link_options(orvane_options INTERFACE LINKER:-z,relro,-z,now)

if(NOT ORVANE_SANITIZE AND NOT ORVANE_FUZZ)
    set(given_flags "${CMAKE_CXX_FLAGS}")
    foreach(config RELEASE RELWITHDEBINFO MINSIZEREL)
        string(APPEND given_flags " ${CMAKE_CXX_FLAGS_${config}}")
    endforeach()
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_FLAGS -O2)
    check_cxx_source_compiles("#ifdef _FORTIFY_SOURCE
#error the compiler defines it
#endif
int main() { return 0; }" ORVANE_COMPILER_LEAVES_FORTIFY)
    unset(CMAKE_REQUIRED_FLAGS)
    if(ORVANE_COMPILER_LEAVES_FORTIFY AND NOT given_flags MATCHES "_FORTIFY_SOURCE")
        target_compile_definitions(orvane_options INTERFACE
            $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
    endif()
endif()
