// names DIR...: the names of the entries of each DIR in the order the
// system's find first and find next report them, "." and ".." where they
// come, a line each as "DIR|NAME" in UTF-8.
#include "tool.h"

#include <string>

int wmain(int argc, wchar_t** argv)
{
    for (int i = 1; i < argc; i++) {
        std::wstring pattern = std::wstring(argv[i]) + L"\\*";
        WIN32_FIND_DATAW entry;
        HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE)
            failed(argv[i]);
        do {
            putText((std::wstring(argv[i]) + L"|" + entry.cFileName + L"\n").c_str());
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    return 0;
}
