#pragma once

// What the system tells about the machine: its name, its processor topology and its display
// adapters. Topology and adapters are hardware files (hardwarefiles.h), so a test presents another
// machine by writing them below OSTREL_TEST_SYSROOT.

#include <cstdint>
#include <string>
#include <vector>

namespace Ostrel::Host {

// GetComputerNameW: the NetBIOS name of the machine, made from the host name as Windows makes it
// from a DNS name: its first label, ASCII letters in upper case, cut to 15 bytes (never inside a
// character). False when the host name cannot be read or the result is empty.
bool computerName(std::string& name);

// GetLogicalProcessorInformationEx: the processor packages and the physical cores of the processors
// that are online, as /sys/devices/system/cpu/cpu<N>/topology tells them: one package per distinct
// physical_package_id, one core per distinct set of processors sharing a core in a package
// (thread_siblings_list, or core_id where that is missing), as lscpu counts them. False, with both
// counts 0, when no processor's topology can be read.
bool processorTopology(uint32_t& packages, uint32_t& cores);

// EnumDisplayDevicesW: the description (DeviceString) of every display adapter, one per
// /sys/class/drm/card<N> in the order of N (the card's connectors "card<N>-<port>" and the render
// nodes are not adapters). There are no description texts here: one is made from the PCI ids in
// device/vendor and device/device, as the vendor's name ("NVIDIA" for 0x10de, "AMD" for 0x1002 and
// 0x1022, "Display adapter" for any other or none), a blank and "vendor:device" in hexadecimal
// ("NVIDIA 10de:1b80"), the ids left out when the card has none.
std::vector<std::string> displayDevices();

} // namespace Ostrel::Host
