// The fixed charset list of config/charsets.h.
#include "config/charsets.h"

namespace config {

const std::vector<std::string>& MimeCharsetNames() {
    // Kept in plain byte order, as a listing of the names would give them.
    static const std::vector<std::string> kNames{
        "big5",         "euc-jp",       "euc-kr",       "gb18030",      "gb2312",
        "gbk",          "ibm437",       "ibm850",       "ibm852",       "ibm866",
        "iso-2022-jp",  "iso-2022-kr",  "iso-8859-1",   "iso-8859-10",  "iso-8859-11",
        "iso-8859-13",  "iso-8859-14",  "iso-8859-15",  "iso-8859-16",  "iso-8859-2",
        "iso-8859-3",   "iso-8859-4",   "iso-8859-5",   "iso-8859-6",   "iso-8859-7",
        "iso-8859-8",   "iso-8859-9",   "koi8-r",       "koi8-u",       "macintosh",
        "shift_jis",    "tis-620",      "us-ascii",     "utf-16",       "utf-16be",
        "utf-16le",     "utf-7",        "utf-8",        "windows-1250", "windows-1251",
        "windows-1252", "windows-1253", "windows-1254", "windows-1255", "windows-1256",
        "windows-1257", "windows-1258", "windows-874",
    };
    return kNames;
}

}  // namespace config
