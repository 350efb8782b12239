// Changes of one record in place in a user file of the current format, kept safe by the journal
// in the file's header: the pieces the handle code of user_file.cpp puts together. Internal to
// the support library.
//
// A change in place from serial S to S + 1 of record i:
//   1. the journal {S + 1, i, record, checksum} is written into slot (S + 1) % 2 of the header
//      and made durable (the one fdatasync of the change);
//   2. the record is written over record i;
//   3. the header's serial becomes S + 1.
// The change is committed once step 1 is durable. A journal whose checksum holds and whose serial
// is the file's serial + 1 is a change that a writer began and may not have finished; whoever
// meets it applies its record (readers in memory, the next writer on disk, before its own
// change). A journal torn in step 1 fails its checksum, and the record has not been touched yet.
// Steps 2 and 3 are made durable by the next change's step 1, which completes before that change
// writes anything else; until then the slot of change S + 1 is not overwritten (change S + 2 uses
// the other slot), so a crash of the machine that loses the record but keeps the serial is
// repaired from the slot as well: readers apply the slots of serials S and S + 1 in turn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libs/zozeziv/user_file.h"

namespace zozeziv::journal {

std::uint32_t Le32(const char* p);
std::uint64_t Le64(const char* p);
void PutLe(std::string& out, std::uint64_t v, int bytes);

// The part of a current-format header that tells whether a file changed: its serial, and whether
// a journal is pending (written, but the serial not yet moved on).
struct HeaderState {
    std::uint64_t serial = 0;
    bool pending = false;
};
// Reads it from the open file; false when the file is not of the current format.
bool ReadHeaderState(int fd, HeaderState* out);

// Steps 1 to 3 above on the open file `fd` (the caller holds the writers' lock; the record is
// `change.record`, its place `change.index`, and `change.serial` the file's serial + 1). False
// when the journal could not be made durable: the file is then as it was. Once the journal is
// durable the change counts as made, even if writing the record fails (the journal completes it).
bool WriteInPlace(int fd, const UserFileJournal& change);

// Writes a pending journal's record and serial (steps 2 and 3 for a writer that died); the next
// change's step 1 makes them durable.
bool CompleteJournal(int fd, const UserFileJournal& pending);

// Before the change that makes the serial `next` overwrites its slot: the slot holds the change
// two back, whose record a crash of the machine may have lost although its serial was kept. When
// the disk does not hold the record `records` (the file as it reads, journals applied) has at that
// place, it is written and made durable first. False when that fails.
bool SecureSlot(int fd, std::uint64_t next, const std::vector<UserRecord>& records);

// Tests only: where the next WriteInPlace of this process ends the process.
void SetCrashPoint(InPlaceCrash point);

}  // namespace zozeziv::journal
