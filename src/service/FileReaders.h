#pragma once

#include <QString>

// Who else may read the settings file, which holds the database password. Each platform asks its own file system, in
// a file of its own: FileReaders_posix.cpp (the group's and the others' bits), FileReaders_windows.cpp (the access
// list: anyone but SYSTEM, the Administrators and a service's own account).
bool othersCanRead(const QString& path);

// What the administrator does about it, as the end of the sentence that says so.
QString keepOthersOutAdvice();
