/*
 * Gives each test a fresh Station with scripted dialogs and destroys it afterwards; start must run
 * before main or append, since both reach through the station pointer.
 */
#pragma once

#include "ScriptedDialogs.h"
#include "app/Main.h"
#include "app/Station.h"

#include <memory>

// A whole station (ten windows) with scripted dialogs, made fresh per test.
struct StationFixture
{
    kv512::test::ScriptedDialogs dialogs;
    std::unique_ptr<kv512::Station> station;

    kv512::TFMain &main() { return station->main(); }

    void start()
    {
        dialogs = kv512::test::ScriptedDialogs{};
        station = std::make_unique<kv512::Station>(dialogs);
        station->main().show();
    }
    void stop() { station.reset(); }

    // Adds a record through the buffer's three steps: reserve a slot, set value A, then commit.
    void append(std::uint8_t type, std::uint8_t motor, std::int32_t a = 0)
    {
        const int at = main().buffer.appendRecord(type, motor);
        main().buffer.writeValueA(at, a);
        main().buffer.commitAppend();
    }
};
