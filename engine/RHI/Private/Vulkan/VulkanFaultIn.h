// Fresh host memory for the device, faulted in ahead of its first use on worker threads.
#pragma once

#include "VulkanCommon.h"

namespace VulkanBackend
{
// Starts faulting in the Size bytes at Mapped on worker threads and returns at once. A hint only:
// the memory reads and writes the same however far it has got, and a kernel without
// MADV_POPULATE_WRITE leaves the pages to their first touch.
void StartFaultIn(void* Mapped, VkDeviceSize Size);

// Returns once every fault-in started so far has ended: call it before memory is freed.
void WaitForFaultIns();
} // namespace VulkanBackend
