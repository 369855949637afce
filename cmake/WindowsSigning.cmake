# Signing, when the administrator gives a code-signing certificate (scripts/windows-sign): every .exe and .dll that
# an install of this build writes, the zip's included, is signed where it was installed, after every other install
# rule (the strip of the DLLs among them, which a signature would not survive). Without VORTAN_SIGN_CERT and
# VORTAN_SIGN_KEY in the environment of the install (cpack's, cmake --install's) nothing is signed.
function(vortan_sign_installed_programs)
    set(VORTAN_SIGN ${PROJECT_SOURCE_DIR}/scripts/windows-sign)
    string(CONFIGURE [=[
        if(NOT "$ENV{VORTAN_SIGN_CERT}$ENV{VORTAN_SIGN_KEY}" STREQUAL "")
            set(programs ${CMAKE_INSTALL_MANIFEST_FILES})
            list(FILTER programs INCLUDE REGEX "\\.([eE][xX][eE]|[dD][lL][lL])$")
            execute_process(COMMAND "@VORTAN_SIGN@" ${programs} COMMAND_ERROR_IS_FATAL ANY)
        endif()]=] code @ONLY)
    install(CODE "${code}")
endfunction()
# Deferred to the end of the top folder's CMakeLists.txt, so that it is the last rule of the install.
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vortan_sign_installed_programs)
