// Fresh host memory for the device, faulted in ahead of its first use on worker threads.
#pragma once

#include "VulkanCommon.h"

namespace VulkanBackend
{
// Starts faulting in the Size bytes of Memory mapped at Mapped on worker threads and returns at
// once. A hint only: the memory reads and writes the same however far it has got.
void StartFaultIn(VkDeviceMemory Memory, void* Mapped, VkDeviceSize Size);

// Before Memory is freed: drops its parts not yet begun and waits for those under way.
void EndFaultIn(VkDeviceMemory Memory);

// Returns once every fault-in started so far has ended.
void WaitForFaultIns();
} // namespace VulkanBackend
