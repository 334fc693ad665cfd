// Backend-private glue between the files: deferred destruction and teardown hooks.
#pragma once

#include "VulkanCommon.h"

namespace VulkanBackend
{
// Destroys a handle of one of the types below once the work recorded so far has completed:
// image, image view, buffer, device memory (unmapped first). Thread-safe.
void DeferDestroy(VkObjectType Type, uint64_t Handle);

// Called by ShutdownDevice after vkDeviceWaitIdle, in this order.
void ShutdownCommands();  // context, submissions, dummies, deferred destroys
void ShutdownPipelines(); // pipeline cache
void ShutdownResources(); // sampler cache
} // namespace VulkanBackend
