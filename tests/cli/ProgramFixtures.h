/*
 * Builds ProgramBuffer test programs from CommandRecord values and reads and writes raw byte files
 * for the command-line tests. Every builder adds records the same way: appendRecord with the
 * record's type and motor returns an index, setRecord overwrites that slot with the full record,
 * and commitAppend finishes the append. This keeps every parameter the record was made with.
 * soundProgram and warningProgram share their set-up records. longProgram gives a program of any
 * length for the listing and diff tests. writeBytes and readBytes are the file side for the
 * encoded bytes.
 */
#pragma once

#include "files/ProgramFile.h"
#include "program/ProgramBuffer.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <initializer_list>

namespace kv512::test {

// make receives only the type and ControllerMotor; parameters 1 to 3 are set afterwards, and p2
// and p3 default to 0.
inline CommandRecord flagsRecord(std::uint8_t type, std::uint8_t p1, std::uint8_t p2 = 0, std::uint8_t p3 = 0)
{
    CommandRecord r = CommandRecord::make(type, ControllerMotor);
    r.setP(1, p1);
    r.setP(2, p2);
    r.setP(3, p3);
    return r;
}

// Records are appended in list order, so element i of the list becomes command i; an empty list
// gives an empty buffer.
inline ProgramBuffer programOf(std::initializer_list<CommandRecord> records)
{
    ProgramBuffer b;
    for (const CommandRecord &r : records) {
        // appendRecord takes only type and motor; the setRecord that follows writes the whole
        // record into the returned slot before commitAppend.
        const int at = b.appendRecord(r.type(), r.motor());
        b.setRecord(at, r);
        b.commitAppend();
    }
    return b;
}

// A program that compiles without errors or warnings: set-up, one move, end.
inline ProgramBuffer soundProgram()
{
    CommandRecord drv = CommandRecord::make(CmdDriver, 1, 0, 200);
    drv.setP(4, 8);
    return programOf({
        drv,
        CommandRecord::make(CmdVmin, 1, 500),
        CommandRecord::make(CmdVmax, 1, 2000),
        CommandRecord::make(CmdAmax, 1, 5000),
        flagsRecord(CmdEnable, 1),
        CommandRecord::make(CmdGoTo, 1, 3000),
        flagsRecord(CmdWaitMotor, 1),
        CommandRecord::make(CmdGoTo, 1, -120),
        CommandRecord::make(CmdEnd, ControllerMotor),
    });
}

// The sound program without its enable: it compiles with the one warning,
// "Ostrzeżenie: Nie odblokowano silników".
inline ProgramBuffer warningProgram()
{
    CommandRecord drv = CommandRecord::make(CmdDriver, 1, 0, 200);
    drv.setP(4, 8);
    return programOf({
        drv,
        CommandRecord::make(CmdVmin, 1, 500),
        CommandRecord::make(CmdVmax, 1, 2000),
        CommandRecord::make(CmdAmax, 1, 5000),
        CommandRecord::make(CmdGoTo, 1, 3000),
        flagsRecord(CmdWaitMotor, 1),
        CommandRecord::make(CmdEnd, ControllerMotor),
    });
}

// n commands that compile: end alone after n - 1 waits.
inline ProgramBuffer longProgram(int n)
{
    ProgramBuffer b;
    for (int i = 0; i < n; ++i) {
        // For n = 3, records 0 and 1 are CmdWaitMs with values (10, 0) and (11, 1), and record 2
        // is CmdEnd. n = 1 gives CmdEnd alone, and n <= 0 gives an empty buffer. The wait values
        // differ from record to record, so no two waits are alike.
        const CommandRecord r = i == n - 1 ? CommandRecord::make(CmdEnd, ControllerMotor)
                                           : CommandRecord::make(CmdWaitMs, ControllerMotor, 10 + i, i);
        const int at = b.appendRecord(r.type(), r.motor());
        b.setRecord(at, r);
        b.commitAppend();
    }
    return b;
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only when the file opens and every byte is written. Truncate drops any longer earlier
    // content; an empty array still returns true once the file opens.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file yields an empty array, the same result an empty file gives.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace kv512::test
