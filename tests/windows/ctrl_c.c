/* ctrl_c.exe PROGRAM SCRIPT: runs the program on this console and presses
   Ctrl-C there once the script has written ready.txt (just before it waits in
   gui_start) and a second more has passed. Ends with the program's exit
   status. Built with MinGW by wine_gui_smoke.py. */
#include <windows.h>
#include <wchar.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    wchar_t command[1024];
    _snwprintf(command, 1024, L"\"%ls\" \"%ls\"", argv[1], argv[2]);
    command[1023] = 0;
    STARTUPINFOW startup = {sizeof startup};
    PROCESS_INFORMATION child;
    if (!CreateProcessW(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &child)) return 2;
    /* The Ctrl-C is for the program; this helper stays to report its status. */
    SetConsoleCtrlHandler(NULL, TRUE);
    for (int i = 0; i < 600 && GetFileAttributesW(L"ready.txt") == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
    Sleep(1000);
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    if (WaitForSingleObject(child.hProcess, 30000) != WAIT_OBJECT_0) {
        TerminateProcess(child.hProcess, 3);
        return 3;
    }
    DWORD status = 2;
    GetExitCodeProcess(child.hProcess, &status);
    return (int)status;
}
