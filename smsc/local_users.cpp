// The user names of the local-user lists; see local_users.h.
#include "smsc/local_users.h"

#include "libs/zozeziv/zozeziv.h"
#include "smsc/modem_settings.h"

namespace smsc {

// Opens the user file for reading, copies the name of each record that reads, and closes the
// handle. A record that fails to read is skipped, so the list can be shorter than the record
// count.
std::optional<std::vector<std::string>> LocalUserNames() {
    uint32_t handle = 0;
    if (!SMSOpenUserFile(&handle, ZOZEZIV_USERS_READ)) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    const int count = SMSGetRecordCount(handle);
    UserRecord record = zozeziv::EmptyUserRecord();
    for (int i = 0; i < count; ++i) {
        if (SMSGetUserRecord(handle, i, zozeziv::RecordBytes(record))) {
            names.emplace_back(zozeziv::UserName(record));
        }
    }
    SMSCloseUserFile(handle);
    return names;
}

std::vector<std::string> LocalUserChoices() {
    std::optional<std::vector<std::string>> names = LocalUserNames();
    if (!names) {
        return {};
    }
    // kLocalUserDisabled always comes first and the names follow in file order, so an opened file
    // with no records still yields this one entry.
    std::vector<std::string> choices{kLocalUserDisabled};
    choices.insert(choices.end(), names->begin(), names->end());
    return choices;
}

}  // namespace smsc
