// Facts about the VkFormats the RHI passes through.
#pragma once

#include "VulkanCommon.h"

namespace VulkanBackend
{
// Bytes of one texel, 0 for a format this backend does not know (block-compressed, planar).
uint32_t GetBytesPerPixel(VkFormat Format);

VkImageAspectFlags GetAspectMask(VkFormat Format);

bool IsDepthFormat(VkFormat Format);
bool IsSrgbFormat(VkFormat Format);
} // namespace VulkanBackend
