// The "Statistics" dialog (DIALOG_USERSTATS): the daily and monthly message counts of one counter
// source, a connection's counter files or a user's quota files, with a chart beside the list of
// the daily counts of the month of the line picked. Shared by the SMSC page ("Stats") and the
// users pages ("Stats", "User Stats").
#pragma once

#include <string>

#include "monitor/statistics.h"
#include "platform/ui/form.h"

namespace monitor {

platform::FormTemplate StatisticsTemplate();

// Reads the counts of 2000 to the current local year once, shows their lines with the last one
// picked, and waits for OK (1) or Cancel, Escape, the close box (0). Nothing is written.
int RunStatisticsDialog(platform::Form* owner, CounterSource source);

// The statistics of the connection `title`: its counter files in the private-data directory.
int RunConnectionStatisticsDialog(platform::Form* owner, const DataPaths& paths,
                                  const std::string& title);

}  // namespace monitor
