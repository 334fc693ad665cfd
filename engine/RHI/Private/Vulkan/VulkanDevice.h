// The process-wide instance, device and graphics queue.
#pragma once

#include "VulkanCommon.h"

namespace VulkanBackend
{
struct FDevice
{
	VkInstance Instance = VK_NULL_HANDLE;
	VkDebugUtilsMessengerEXT Messenger = VK_NULL_HANDLE;
	VkPhysicalDevice PhysicalDevice = VK_NULL_HANDLE;
	VkDevice Device = VK_NULL_HANDLE;
	VkQueue Queue = VK_NULL_HANDLE;
	uint32_t QueueFamily = 0;

	VkPhysicalDeviceProperties Properties = {};
	VkPhysicalDeviceMemoryProperties MemoryProperties = {};
	VkPhysicalDeviceFeatures EnabledFeatures = {};

	bool bValidation = false;
	bool bPushDescriptors = false;
	PFN_vkCmdPushDescriptorSetKHR CmdPushDescriptorSet = nullptr;
};

// Created on first use; thread-safe.
FDevice& GetDevice();

// Makes the device ahead of its first use, e.g. on a thread of its own while the program reads
// its inputs: on lavapipe, loading the driver (LLVM is mapped and relocated) and making the
// device are most of the start-up. The loader is shown lavapipe alone unless the user chose the
// drivers. Where the start fails it prints nothing and leaves no device, so that GetDevice makes
// it again, from every driver, and reports the failure.
void TryStartDeviceEarly();

// Waits idle and destroys every backend object. Safe to call when no device exists.
void ShutdownDevice();

bool IsDeviceCreated();

// Validation messages of error severity seen since start-up.
uint32_t GetValidationErrorCount();

// Vulkan objects created since start-up, counted by type at every vkCreate* and vkAllocate* call of
// the backend (one per handle), so that tests can see what a frame allocates. Thread-safe.
void CountObjectCreated(VkObjectType Type);
uint64_t GetObjectsCreatedCount(VkObjectType Type);

// Index of a memory type allowed by TypeBits with all of Required, preferring also Preferred.
uint32_t FindMemoryType(uint32_t TypeBits, VkMemoryPropertyFlags Required, VkMemoryPropertyFlags Preferred = 0);
} // namespace VulkanBackend
