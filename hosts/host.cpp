// host.cpp - the part of hosts/host.h that every host shares: the entry
// that starts the system on a front end, and the break key's report.
#include "hosts/host.h"

#include "core/demo/main_routine.h"
#include "core/report/runtime_error.h"

void RunSystem(const TFrontEnd* frontEnd) {
    UseFrontEnd(frontEnd);
    VexaStart();
}

void HostBreak() {
    uint32_t addresses[kMaxReportAddresses];
    const int count = CodeAddresses(addresses, kMaxReportAddresses);
    RunTimeErrorAt(kErrorBreak, addresses, count);
}
