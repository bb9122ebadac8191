#pragma once
// Sets (or, with a null value, removes) one environment variable for its
// lifetime and puts the old state back, so tests do not depend on run order.

#include <QByteArray>
#include <QtGlobal>

class ScopedEnvVar {
public:
    ScopedEnvVar(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), saved_(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnvVar()
    {
        if (had_)
            qputenv(name_, saved_);
        else
            qunsetenv(name_);
    }
    ScopedEnvVar(const ScopedEnvVar&) = delete;
    ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray saved_;
};
