#pragma once
// Reading the files the stores load (the configuration, its backups, a
// developer's key-bindings file, the usage statistics): regular files only,
// opened without blocking and within the size cap the command-line tool
// applies, so that a FIFO, a device or a huge file in their place is refused
// with a reason instead of hanging or exhausting memory.
#include <QByteArray>
#include <QString>

#include "common/RegularFile.h"

// The whole file; throws FileError (domain "posix", the errno of the failure,
// a text naming the file and saying what was refused). `identity`, when
// given, receives the identity of the file that was read.
QByteArray readInputFile(const QString& path, common::FileIdentity* identity = nullptr);
