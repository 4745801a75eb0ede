/*
 * Puts a filter before Qt's message handler that swallows one warning.
 */
#include "cli/qt_warnings.h"

#include <QtGlobal>

namespace ondalis::cli {

namespace {

QtMessageHandler previous = nullptr;

void filtered(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set"))
        return;
    previous(type, context, message);
}

}  // namespace

void dropRuntimeDirWarning() {
    // Installing twice would make the filter its own predecessor, and each message would recurse
    // without end.
    if (previous) return;
    previous = qInstallMessageHandler(filtered);
}

}  // namespace ondalis::cli
