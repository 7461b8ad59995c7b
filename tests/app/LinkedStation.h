#pragma once

#include "ScriptedDialogs.h"
#include "app/Main.h"
#include "app/MainLink.h"
#include "app/Station.h"
#include "link/FakeD2xx.h"
#include "link/UsbLink.h"

#include <QPushButton>
#include <QtTest>

#include <memory>

// A whole station whose driver is the in-process fake. The station owns the
// fake; the test keeps a pointer to script it while the station lives.
struct LinkedStation
{
    kv512::test::ScriptedDialogs dialogs;
    std::unique_ptr<kv512::Station> station;
    kv512::d2xx::FakeD2xx *fake = nullptr;

    kv512::TFMain &main() { return station->main(); }
    kv512::UsbLink &usb() { return station->main().link->usb(); }

    void start()
    {
        dialogs = kv512::test::ScriptedDialogs{};
        auto driver = std::make_unique<kv512::d2xx::FakeD2xx>();
        fake = driver.get();
        station = std::make_unique<kv512::Station>(dialogs, std::move(driver));
        station->main().show();
    }
    void stop()
    {
        station.reset();
        fake = nullptr;
    }
    // "Połącz", then a clean record of calls and writes.
    void connect()
    {
        main().ConnectButton->click();
        QVERIFY(usb().connected());
        fake->clearCalls();
        fake->clearWrites();
    }
};
