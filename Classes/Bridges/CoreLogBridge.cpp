/*
 * Filters the core's log lines by area and level and writes them unquoted to the core category,
 * with errors logged as critical.
 */
#include "Classes/Bridges/CoreLogBridge.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(coreLog, "mireval.core", QtWarningMsg)

}  // namespace

void CoreLogBridge::OnLog(int level, int area, const char* text) {
    if ((area & kLogAreaCore) == 0 || level < kLogWarning || text == nullptr)
        return;
    if (level >= kLogError)
        qCCritical(coreLog).noquote() << text;
    else
        qCWarning(coreLog).noquote() << text;
}
