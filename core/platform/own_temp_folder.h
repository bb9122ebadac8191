#pragma once
// Temporary folders of this program's own: "<temp>/<program>-<pid>-XXXXXX",
// held by the process that made it (a lock on the folder, which a kill lets
// go) and removed with everything in it when the object goes. What a process
// cut off by a kill or a crash left goes at the next start, and only that:
// remove_left_temp_folders() passes over every folder whose process still
// runs.

#include <QString>
#include <QTemporaryDir>

class OwnTempFolder {
public:
    OwnTempFolder();
    ~OwnTempFolder();
    OwnTempFolder(const OwnTempFolder&) = delete;
    OwnTempFolder& operator=(const OwnTempFolder&) = delete;

    bool valid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString file_path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    int held_ = -1; // the folder, locked shared while it is in use
};

// At start: removes this program's temporary folders whose process no longer
// runs, and the folders earlier versions of the program left unnamed by
// their process ("<program>-XXXXXX" holding only the reference company file
// a restore's check makes) once they are an hour old. Returns how many went.
int remove_left_temp_folders();
