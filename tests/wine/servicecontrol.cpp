// Sends a service a control that wine's sc has no command for: servicecontrol NAME paramchange. The exit status is
// 0 when the service control manager took it, 1 otherwise, with the reason.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[2], "paramchange") != 0) {
        std::fprintf(stderr, "usage: servicecontrol NAME paramchange\n");
        return 2;
    }
    const SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    const SC_HANDLE service = manager ? OpenServiceA(manager, argv[1], SERVICE_PAUSE_CONTINUE) : nullptr;
    SERVICE_STATUS status = {};
    const bool sent = service && ControlService(service, SERVICE_CONTROL_PARAMCHANGE, &status);
    if (!sent)
        std::fprintf(stderr, "the control was not sent: error %lu\n", GetLastError());
    if (service)
        CloseServiceHandle(service);
    if (manager)
        CloseServiceHandle(manager);
    return sent ? 0 : 1;
}
