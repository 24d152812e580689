// Devices for the RIP's unit tests, built from the RIP's own pieces: the
// printer's default settings record, a valid device record owned like a
// pointer, the real work-buffer families and the printer stream a test reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "rip/core/pdev.h"
#include "rip/platform/windef.h"

// The settings record a freshly opened printer gives (OpenPrinterW, OemDevModeGetDefault).
DevMode DefaultDevMode();

// An owned device record: marks valid, the default settings, nothing else.  It
// converts to PDEV * so a test hands it to the RIP as it is.  The release is
// the device's own (families, document name, surfaces), after the marks are
// made valid again for tests that break them.
class DevicePtr {
public:
    DevicePtr();
    ~DevicePtr();
    DevicePtr(const DevicePtr &) = delete;
    DevicePtr &operator=(const DevicePtr &) = delete;

    // Releases the device and makes a new one as the constructor does.
    void reset();

    PDEV *get() const { return p_; }
    PDEV *operator->() const { return p_; }
    PDEV &operator*() const { return *p_; }
    operator PDEV *() const { return p_; }

private:
    PDEV *p_ = nullptr;
};

// Gives the device the pixel geometry of its settings' card as the device enable
// computes it (OemGetFormMetrics with a printer opened for the call); TRUE on success.
BOOL SetPrinterGeometry(PDEV *pdev);

using FamilyCreate = BOOL (*)(PDEV *);
// Creates the families in the order given through their Create functions; true if all did.
bool CreateFamilies(PDEV *pdev, std::initializer_list<FamilyCreate> families);

// A device and a one-pixel white surface object pointing at it: the handle the API calls take.
struct TestDevice {
    DevicePtr pdev;
    SURFOBJ so = {};
    DWORD pixel = 0xFFFFFF;

    TestDevice();
    // A new device and surface, as the constructor makes them.
    void reset();

private:
    void pointSurface();
};

// Collects what the RIP writes to the printer while it lives; the callback
// installed before comes back with its end.
struct PrinterStream {
    std::vector<BYTE> bytes;           // the stream as the printer took it
    std::vector<unsigned long> writes; // bytes taken by each accepted write
    long failAfterWrites = -1;         // writes taken before the printer refuses one; -1 never
    size_t byteLimit = SIZE_MAX;       // bytes the printer takes before it stops

    PrinterStream();
    ~PrinterStream();
    PrinterStream(const PrinterStream &) = delete;
    PrinterStream &operator=(const PrinterStream &) = delete;

    // An empty stream with no limits.
    void clear();

private:
    static unsigned long Take(unsigned char *data, unsigned long count, void *param);
    KAVRIWRITEPROC savedFunc_;
    void *savedParam_;
};
