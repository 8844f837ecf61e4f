// The configuration that most tests run with, the mailer's layout on drive
// C:, given once so that a test states only how its own case differs.
#pragma once

#include <vector>

#include "config/config_image.h"

// Netmail C:\WG\NETMAIL\, system C:\WG, log C:\WG\WG.LOG, log levels 0x0027
// (! ? + -), main address 2:270/17; every other field empty.
inline ConfigSpec standardConfig()
{
    ConfigSpec spec;
    spec.netmail = "C:\\WG\\NETMAIL\\";
    spec.system = "C:\\WG";
    spec.log = "C:\\WG\\WG.LOG";
    spec.logLevels = 0x0027;
    spec.addresses = std::vector<NetAddress>{NetAddress{2, 270, 17, 0}};
    return spec;
}
