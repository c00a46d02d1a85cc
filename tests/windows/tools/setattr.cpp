// setattr PATH HEX...: gives each PATH the attributes HEX (SetFileAttributesW)
// and prints the attributes the system then reports for it, in hex, a line
// each, so that a test sees which of them the file system kept.
#include "tool.h"

int wmain(int argc, wchar_t** argv)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        DWORD wanted = wcstoul(argv[i + 1], nullptr, 16);
        if (!SetFileAttributesW(argv[i], wanted))
            failed(argv[i]);
        DWORD now = GetFileAttributesW(argv[i]);
        if (now == INVALID_FILE_ATTRIBUTES)
            failed(argv[i]);
        wchar_t line[64];
        swprintf(line, 64, L"%lx\n", now);
        putText(line);
    }
    return 0;
}
