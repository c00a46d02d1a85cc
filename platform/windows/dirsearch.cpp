// The directory search on Windows: the system's find first and find next on
// the wide-character API, every name matched by its 8.3 key here (the system
// is asked for every entry), the volume label first in a drive's root.
#include "platform/dirsearch.h"

#include "platform/common/match83.h"
#include "platform/common/stamp.h"
#include "platform/windows/console.h"
#include "platform/windows/failure.h"
#include "platform/windows/wide.h"

#include <windows.h>

// The longest path the system takes, in UTF-16 units, with its \\?\ form.
constexpr size_t WIDE_PATH_MAX = 32767;

struct WindowsSearch {
    HANDLE find;       // INVALID_HANDLE_VALUE when the directory had no entry
    bool entryWaiting; // `data` holds an entry not yet looked at
    char key[KEY_LENGTH];
    uint8_t mask;
    SearchDetail detail;
    WIN32_FIND_DATAW data;
    char name[MAX_PATH * 3 + 1]; // the current entry's name in UTF-8
    WindowsSearch* nextFree;
};

// Records of searches that have ended, for the next ones: searches nest as
// deep as the walk, and each level begins two.
static WindowsSearch* freeRecords;

static WindowsSearch* takeRecord()
{
    WindowsSearch* r = freeRecords;
    if (r) {
        freeRecords = r->nextFree;
        return r;
    }
    r = static_cast<WindowsSearch*>(HeapAlloc(GetProcessHeap(), 0, sizeof(WindowsSearch)));
    if (!r)
        outOfMemory();
    return r;
}

static void endRecord(DirEntry& entry)
{
    WindowsSearch* r = entry.search.record;
    if (!r)
        return;
    if (r->find != INVALID_HANDLE_VALUE)
        FindClose(r->find);
    r->nextFree = freeRecords;
    freeRecords = r;
    entry.search.record = nullptr;
}

// ---- paths

// The path as typed, the same made full by the system, and the form the
// search opens; one search is begun at a time.
static wchar_t typedPath[WIDE_PATH_MAX + 2];
static wchar_t fullPath[WIDE_PATH_MAX + 2];
static wchar_t openedPath[WIDE_PATH_MAX + 16];

static bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

static bool startsWith(const wchar_t* text, const wchar_t* start)
{
    while (*start)
        if (*text++ != *start++)
            return false;
    return true;
}

static size_t wideLength(const wchar_t* text)
{
    size_t n = 0;
    while (text[n])
        n++;
    return n;
}

// The root of a volume: "X:\" or "\\server\share\", in either form.
static bool isVolumeRoot(const wchar_t* dir, size_t length)
{
    if (startsWith(dir, L"\\\\?\\UNC\\")) {
        dir += 6;
        length -= 6;
    } else if (startsWith(dir, L"\\\\?\\")) {
        dir += 4;
        length -= 4;
    }
    if (length == 3 && dir[1] == L':' && dir[2] == L'\\')
        return true;
    if (length < 5 || dir[0] != L'\\' || dir[1] != L'\\' || dir[length - 1] != L'\\')
        return false;
    unsigned separators = 0;
    for (size_t i = 2; i < length; i++)
        if (dir[i] == L'\\')
            separators++;
    return separators == 2;
}

// Turns the directory part of a search (`length` bytes of UTF-8, ending
// with a separator or a drive's colon, or empty for the current directory)
// into the path of "every entry" there that the system opens, long paths in
// the \\?\ form. The root length is set when the directory is a volume's
// root (for its label). False when no directory can have that name.
static bool openablePath(const char* dir, unsigned length, size_t& rootLength)
{
    if (length > WIDE_PATH_MAX)
        return false;
    size_t n = toWide(dir, length, typedPath);
    typedPath[n++] = L'*';
    typedPath[n] = 0;
    // The system makes it full: a drive's current directory for "D:", the
    // current drive's root for "\", "." and ".." resolved, "/" as "\".
    // A buffer of 32,767 units, the longest path: given 32,768 or more,
    // Wine loses a drive's own current directory ("D:DOCS\" became
    // "D:\DOCS\"), as if the size no longer fitted its 16-bit count of bytes.
    DWORD full = GetFullPathNameW(typedPath, WIDE_PATH_MAX, fullPath, nullptr);
    if (full == 0 || full > WIDE_PATH_MAX)
        return false;
    // A device (\\.\CON, NUL) is no directory to search, whatever its name.
    if (startsWith(fullPath, L"\\\\.\\") || !(fullPath[full - 1] == L'*'))
        return false;
    size_t dirLength = full - 1;
    rootLength = isVolumeRoot(fullPath, dirLength) ? dirLength : 0;
    const wchar_t* prefix = L"";
    const wchar_t* rest = fullPath;
    if (startsWith(fullPath, L"\\\\?\\")) {
        // already the long form
    } else if (startsWith(fullPath, L"\\\\")) {
        prefix = L"\\\\?\\UNC\\";
        rest = fullPath + 2;
    } else {
        prefix = L"\\\\?\\";
    }
    size_t p = wideLength(prefix);
    size_t r = wideLength(rest);
    if (p + r > WIDE_PATH_MAX)
        return false;
    for (size_t i = 0; i < p; i++)
        openedPath[i] = prefix[i];
    for (size_t i = 0; i <= r; i++)
        openedPath[p + i] = rest[i];
    return true;
}

// ---- entries

static uint32_t stampOfFileTime(const FILETIME& written)
{
    SYSTEMTIME utc, local;
    struct tm t = {};
    if (!FileTimeToSystemTime(&written, &utc)
        || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
        t.tm_year = 300; // beyond what the system can tell: the latest stamp
        return packStamp(t);
    }
    t.tm_year = local.wYear - 1900;
    t.tm_mon = local.wMonth - 1;
    t.tm_mday = local.wDay;
    t.tm_hour = local.wHour;
    t.tm_min = local.wMinute;
    t.tm_sec = local.wSecond;
    return packStamp(t);
}

// The attributes the record keeps; the rest (reparse point, compressed, ...)
// have no place in it.
constexpr DWORD RECORD_ATTRIBUTES = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN
    | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;

// Takes the entry waiting in the record when it matches; reports whether it
// did.
static bool takeEntry(WindowsSearch& r, DirEntry& entry)
{
    const WIN32_FIND_DATAW& d = r.data;
    uint8_t attributes = static_cast<uint8_t>(d.dwFileAttributes & RECORD_ATTRIBUTES);
    // As find first on DOS: hidden, system and directory entries only when
    // the mask asks for them.
    if (attributes & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY) & ~r.mask)
        return false;
    size_t units = wideLength(d.cFileName);
    unsigned length = static_cast<unsigned>(toUtf8(d.cFileName, units, r.name));
    if (!matchesKey(r.key, r.name, length))
        return false;
    entry.name = r.name;
    entry.nameLength = length;
    entry.attributes = attributes;
    if (r.detail == DETAIL_NAME_AND_KIND) {
        // The pass that enters directories must never enter a reparse point
        // (a junction, a directory link, another volume's mount point): the
        // walk would loop or leave the tree. Its listing shows it as it is.
        if (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            entry.attributes &= static_cast<uint8_t>(~ATTR_DIRECTORY);
        entry.size = 0;
        entry.stamp = 0;
        return true;
    }
    entry.size = static_cast<uint64_t>(d.nFileSizeHigh) << 32 | d.nFileSizeLow;
    entry.stamp = stampOfFileTime(d.ftLastWriteTime);
    return true;
}

static int nextMatch(DirEntry& entry)
{
    WindowsSearch& r = *entry.search.record;
    for (;;) {
        // A long directory keeps the walk here: the break and the status
        // line are looked at between its entries too.
        noticeBreak();
        drawHeldStatus();
        // The end, or a directory that cannot be read further.
        if (!r.entryWaiting && (r.find == INVALID_HANDLE_VALUE || !FindNextFileW(r.find, &r.data)))
            break;
        r.entryWaiting = false;
        if (takeEntry(r, entry))
            return SEARCH_FOUND;
    }
    endRecord(entry);
    return SEARCH_NO_MORE_FILES;
}

// Gives the volume's label as the first entry when it has one that matches.
static bool takeLabel(WindowsSearch& r, size_t rootLength, DirEntry& entry)
{
    // The full path less its "*" is the root, as the call wants it.
    fullPath[rootLength] = 0;
    wchar_t label[MAX_PATH + 1];
    if (!GetVolumeInformationW(fullPath, label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr,
                               0))
        return false;
    unsigned length = static_cast<unsigned>(toUtf8(label, wideLength(label), r.name));
    if (length == 0 || !matchesKey(r.key, r.name, length))
        return false;
    entry.name = r.name;
    entry.nameLength = length;
    entry.attributes = ATTR_VOLUME;
    entry.size = 0;
    // The system keeps no time for a label: the earliest stamp, the same on
    // every run.
    struct tm earliest = {};
    earliest.tm_year = 80;
    earliest.tm_mday = 1;
    entry.stamp = packStamp(earliest);
    return true;
}

int beginSearch(const char* pattern, unsigned length, uint8_t mask, SearchDetail detail,
                DirEntry& entry)
{
    entry.search.record = nullptr;
    noticeBreak();
    drawHeldStatus();
    // The directory part ends at the last separator, or after a drive's
    // colon ("D:*.TXT" searches drive D's current directory).
    unsigned dirLength = length;
    while (dirLength > 0 && !isSeparator(pattern[dirLength - 1]))
        dirLength--;
    if (dirLength == 0 && length >= 2 && pattern[1] == ':')
        dirLength = 2;
    size_t rootLength = 0;
    if (!openablePath(pattern, dirLength, rootLength))
        return SEARCH_PATH_NOT_FOUND;

    WindowsSearch& r = *takeRecord();
    entry.search.record = &r;
    makePatternKey(pattern + dirLength, length - dirLength, r.key);
    r.mask = mask;
    r.detail = detail;
    r.entryWaiting = false;
    r.find = FindFirstFileExW(openedPath, FindExInfoBasic, &r.data, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
    DWORD error = r.find == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    bool label = rootLength > 0 && (mask & ATTR_VOLUME) && error != ERROR_PATH_NOT_FOUND
        && takeLabel(r, rootLength, entry);
    r.entryWaiting = error == ERROR_SUCCESS;
    if (label)
        return SEARCH_FOUND;
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES) {
        endRecord(entry);
        return error == ERROR_ACCESS_DENIED ? SEARCH_ACCESS_DENIED : SEARCH_PATH_NOT_FOUND;
    }
    int status = nextMatch(entry);
    return status == SEARCH_NO_MORE_FILES ? SEARCH_FILE_NOT_FOUND : status;
}

int continueSearch(DirEntry& entry)
{
    if (!entry.search.record)
        return SEARCH_NO_MORE_FILES;
    return nextMatch(entry);
}

// One thread walks and reads nothing ahead: the hints have no use here.
void hintFilePattern(const char*, unsigned) { }

void hintTextKept(unsigned) { }
