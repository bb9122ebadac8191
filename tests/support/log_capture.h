#pragma once
// Collects every Qt log line while alive, as "category: message".

#include <QStringList>
#include <QtGlobal>

class LogCapture {
public:
    LogCapture() : previous_(qInstallMessageHandler(collect)) { store().clear(); }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const { return store(); }
    QString all() const { return store().join(QLatin1Char('\n')); }

private:
    static QStringList& store()
    {
        static QStringList lines;
        return lines;
    }
    static void collect(QtMsgType, const QMessageLogContext& ctx, const QString& msg)
    {
        store() << QString::fromLatin1(ctx.category ? ctx.category : "") + QLatin1String(": ") + msg;
    }

    QtMessageHandler previous_;
};
