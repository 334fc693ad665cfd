/*
 * Starts, publishes and tears down the process's single Vulkan instance, device and graphics
 * queue, and holds the counters and fatal-error exits the backend shares. GetDevice builds the
 * device on first need under GDeviceMutex. TryStartDeviceEarly may build it beforehand, and both
 * run the same steps: instance, physical device, logical device. GDevicePtr owns the result, while
 * GDeviceFast is the lock-free copy that is set only once the start has finished. The thread-local
 * TTrialStart changes how failures and messages behave: during a trial, fatal errors throw instead
 * of aborting, and printed lines and error counts are held until the outcome is known.
 */
#include "VulkanDevice.h"

#include "VulkanInternal.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/utsname.h>

namespace VulkanBackend
{
namespace
{
// Neither this count nor GObjectsCreated is reset by ShutdownDevice, so both run on across
// devices.
std::atomic<uint32_t> GValidationErrors{0};
// Indexed by VkObjectType: the core types run from 0 to VK_OBJECT_TYPE_COMMAND_POOL.
std::atomic<uint64_t> GObjectsCreated[VK_OBJECT_TYPE_COMMAND_POOL + 1];
// Guards GDevicePtr and is held through a whole start or shutdown. It is not recursive, so code
// running inside a start must use the FDevice it was passed: GetDevice would find GDeviceFast
// still null and lock again.
std::mutex GDeviceMutex;
std::unique_ptr<FDevice> GDevicePtr;
// Stored with release and loaded with acquire, so a thread that sees the pointer also sees the
// fully filled FDevice behind it.
std::atomic<FDevice*> GDeviceFast{nullptr};

// A start tried early, on a thread of its own, gives up quietly where it fails and holds its
// messages back: they are printed if it succeeds, and a failed start is left for GetDevice to
// make again and report.
struct FTrialStartFailed
{
};
// Thread-local, so that a fatal error on another thread while a trial is running still prints and
// aborts rather than throwing where nobody catches it.
thread_local bool TTrialStart = false;
thread_local std::vector<std::string> THeldLines;
thread_local uint32_t THeldErrors = 0;

void PrintLine(std::string Line)
{
	if (TTrialStart)
	{
		THeldLines.push_back(std::move(Line));
	}
	else
	{
		std::fputs(Line.c_str(), stderr);
	}
}

// Called by the loader, layers or driver, possibly on several threads at once, hence the atomic
// counter. CreateInstance subscribes to warnings and errors only, so whatever is not an error is
// labelled a warning.
VKAPI_ATTR VkBool32 VKAPI_CALL OnDebugMessage(VkDebugUtilsMessageSeverityFlagBitsEXT Severity,
	VkDebugUtilsMessageTypeFlagsEXT Types, const VkDebugUtilsMessengerCallbackDataEXT* Data, void*)
{
	const bool bError = (Severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) != 0;
	if (bError && TTrialStart)
	{
		// Kept apart from GValidationErrors so that errors from an abandoned trial never count;
		// TryStartDeviceEarly adds them if the start succeeds.
		++THeldErrors;
	}
	else if (bError)
	{
		GValidationErrors.fetch_add(1, std::memory_order_relaxed);
	}
	// Nothing may unwind through the driver's frames: a line that cannot be held is printed as it is.
	try
	{
		PrintLine(std::string("[Vulkan ") + (bError ? "error" : "warning") + "] " + Data->pMessage + "\n");
	}
	catch (...)
	{
		std::fprintf(stderr, "[Vulkan %s] %s\n", bError ? "error" : "warning", Data->pMessage);
	}
	// VK_TRUE would ask for the Vulkan call that triggered the message to be aborted.
	return VK_FALSE;
}

bool HasLayer(const char* Name)
{
	uint32_t Count = 0;
	VK_CHECK(vkEnumerateInstanceLayerProperties(&Count, nullptr));
	std::vector<VkLayerProperties> Layers(Count);
	VK_CHECK(vkEnumerateInstanceLayerProperties(&Count, Layers.data()));
	for (const VkLayerProperties& Layer : Layers)
	{
		if (std::string_view(Layer.layerName) == Name)
		{
			return true;
		}
	}
	return false;
}

bool HasExtension(const std::vector<VkExtensionProperties>& Extensions, const char* Name)
{
	for (const VkExtensionProperties& Extension : Extensions)
	{
		if (std::string_view(Extension.extensionName) == Name)
		{
			return true;
		}
	}
	return false;
}

// With a null Layer this lists what the loader and drivers offer; with a name, what that layer
// itself provides. An extension can appear in just one of the two lists, which is why
// CreateInstance asks both for debug utils.
std::vector<VkExtensionProperties> InstanceExtensions(const char* Layer)
{
	uint32_t Count = 0;
	VK_CHECK(vkEnumerateInstanceExtensionProperties(Layer, &Count, nullptr));
	std::vector<VkExtensionProperties> Extensions(Count);
	VK_CHECK(vkEnumerateInstanceExtensionProperties(Layer, &Count, Extensions.data()));
	return Extensions;
}

void CreateInstance(FDevice& D)
{
	const char* ValidationEnv = std::getenv("VELMORA_VULKAN_VALIDATION");
	// Only the exact value "1" turns validation on; "true" or "01" leaves it off. A missing layer
	// turns the flag off again below, because requesting it would make vkCreateInstance fail.
	D.bValidation = ValidationEnv && std::string_view(ValidationEnv) == "1";
	if (D.bValidation && !HasLayer("VK_LAYER_KHRONOS_validation"))
	{
		PrintLine("VulkanBackend: VK_LAYER_KHRONOS_validation requested but not installed\n");
		D.bValidation = false;
	}

	std::vector<const char*> Layers;
	std::vector<const char*> Extensions;
	const bool bDebugUtils = HasExtension(InstanceExtensions(nullptr), VK_EXT_DEBUG_UTILS_EXTENSION_NAME)
		|| (D.bValidation && HasExtension(InstanceExtensions("VK_LAYER_KHRONOS_validation"), VK_EXT_DEBUG_UTILS_EXTENSION_NAME));
	if (bDebugUtils)
	{
		Extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
	}

	// Synchronisation validation catches missing barriers that core validation cannot see.
	const VkValidationFeatureEnableEXT EnabledFeatures[] = {VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT};
	VkValidationFeaturesEXT ValidationFeatures = {VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT};
	ValidationFeatures.enabledValidationFeatureCount = 1;
	ValidationFeatures.pEnabledValidationFeatures = EnabledFeatures;
	// Set only when the layer offers the extension: the features structure may be chained only if
	// its extension is enabled.
	bool bValidationFeatures = false;
	if (D.bValidation)
	{
		Layers.push_back("VK_LAYER_KHRONOS_validation");
		if (HasExtension(InstanceExtensions("VK_LAYER_KHRONOS_validation"), VK_EXT_VALIDATION_FEATURES_EXTENSION_NAME))
		{
			Extensions.push_back(VK_EXT_VALIDATION_FEATURES_EXTENSION_NAME);
			bValidationFeatures = true;
		}
	}

	VkApplicationInfo AppInfo = {VK_STRUCTURE_TYPE_APPLICATION_INFO};
	AppInfo.pApplicationName = "Velmora";
	AppInfo.pEngineName = "Velmora";
	AppInfo.apiVersion = VK_API_VERSION_1_3;

	VkDebugUtilsMessengerCreateInfoEXT MessengerInfo = {VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
	MessengerInfo.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
	MessengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT
		| VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
	MessengerInfo.pfnUserCallback = OnDebugMessage;

	VkInstanceCreateInfo Info = {VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
	Info.pApplicationInfo = &AppInfo;
	Info.enabledLayerCount = uint32_t(Layers.size());
	Info.ppEnabledLayerNames = Layers.data();
	Info.enabledExtensionCount = uint32_t(Extensions.size());
	Info.ppEnabledExtensionNames = Extensions.data();
	// Chained so that instance creation and destruction are reported too.
	const void** Next = &Info.pNext;
	if (bDebugUtils)
	{
		*Next = &MessengerInfo;
		// Next now points at the messenger's own pNext, so the validation features are linked
		// behind it. With both present the chain is Info, MessengerInfo, ValidationFeatures;
		// without debug utils, Info points straight at ValidationFeatures.
		Next = const_cast<const void**>(&MessengerInfo.pNext);
	}
	if (bValidationFeatures)
	{
		*Next = &ValidationFeatures;
	}
	VK_CHECK(vkCreateInstance(&Info, nullptr, &D.Instance));

	if (bDebugUtils)
	{
		auto CreateMessenger = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
			vkGetInstanceProcAddr(D.Instance, "vkCreateDebugUtilsMessengerEXT"));
		// The structure is used a second time here, and its pNext may still lead to
		// ValidationFeatures, which belongs to instance creation only.
		MessengerInfo.pNext = nullptr;
		VK_CHECK(CreateMessenger(D.Instance, &MessengerInfo, nullptr, &D.Messenger));
	}
}

// Keeps the first device with Vulkan 1.3 or later and lets a later CPU device replace it. For
// example, with a 1.2 GPU, a 1.3 GPU and a 1.3 CPU device in that order, the first is skipped, the
// second is held and the third wins. Without the CPU device the second stays chosen.
void PickPhysicalDevice(FDevice& D)
{
	uint32_t Count = 0;
	VK_CHECK(vkEnumeratePhysicalDevices(D.Instance, &Count, nullptr));
	if (Count == 0)
	{
		Fatal("VulkanBackend: no Vulkan device (is mesa-vulkan-drivers installed?)");
	}
	std::vector<VkPhysicalDevice> Devices(Count);
	VK_CHECK(vkEnumeratePhysicalDevices(D.Instance, &Count, Devices.data()));

	// Our reference images come from lavapipe: take the CPU device when there is one.
	D.PhysicalDevice = VK_NULL_HANDLE;
	for (VkPhysicalDevice Candidate : Devices)
	{
		VkPhysicalDeviceProperties Properties;
		vkGetPhysicalDeviceProperties(Candidate, &Properties);
		if (Properties.apiVersion < VK_API_VERSION_1_3)
		{
			continue;
		}
		if (D.PhysicalDevice == VK_NULL_HANDLE || Properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU)
		{
			D.PhysicalDevice = Candidate;
			if (Properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU)
			{
				break;
			}
		}
	}
	if (D.PhysicalDevice == VK_NULL_HANDLE)
	{
		Fatal("VulkanBackend: no Vulkan 1.3 device");
	}
	vkGetPhysicalDeviceProperties(D.PhysicalDevice, &D.Properties);
	vkGetPhysicalDeviceMemoryProperties(D.PhysicalDevice, &D.MemoryProperties);

	uint32_t FamilyCount = 0;
	vkGetPhysicalDeviceQueueFamilyProperties(D.PhysicalDevice, &FamilyCount, nullptr);
	std::vector<VkQueueFamilyProperties> Families(FamilyCount);
	vkGetPhysicalDeviceQueueFamilyProperties(D.PhysicalDevice, &FamilyCount, Families.data());
	// The first family with graphics is taken. Graphics queues also accept transfer commands, so
	// copies need no family of their own.
	for (uint32_t Index = 0; Index < FamilyCount; ++Index)
	{
		if (Families[Index].queueFlags & VK_QUEUE_GRAPHICS_BIT)
		{
			D.QueueFamily = Index;
			return;
		}
	}
	Fatal("VulkanBackend: %s has no graphics queue", D.Properties.deviceName);
}

// Makes a device with one queue. Requesting a feature the device lacks makes vkCreateDevice fail,
// so optional features are copied from what it reports.
void CreateLogicalDevice(FDevice& D)
{
	uint32_t Count = 0;
	VK_CHECK(vkEnumerateDeviceExtensionProperties(D.PhysicalDevice, nullptr, &Count, nullptr));
	std::vector<VkExtensionProperties> Available(Count);
	VK_CHECK(vkEnumerateDeviceExtensionProperties(D.PhysicalDevice, nullptr, &Count, Available.data()));

	std::vector<const char*> Extensions;
	// The variable's mere presence disables push descriptors, even when it is empty or "0", unlike
	// the validation switch.
	D.bPushDescriptors = HasExtension(Available, VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME)
		&& std::getenv("VELMORA_VULKAN_NO_PUSH_DESCRIPTORS") == nullptr;
	if (D.bPushDescriptors)
	{
		Extensions.push_back(VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME);
	}

	VkPhysicalDeviceFeatures2 Supported = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
	vkGetPhysicalDeviceFeatures2(D.PhysicalDevice, &Supported);

	VkPhysicalDeviceVulkan13Features Features13 = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
	// These three are set without a query because every Vulkan 1.3 device must support them, and
	// PickPhysicalDevice accepts nothing older.
	Features13.dynamicRendering = VK_TRUE;
	Features13.synchronization2 = VK_TRUE;
	Features13.maintenance4 = VK_TRUE;
	VkPhysicalDeviceFeatures2 Features = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
	Features.pNext = &Features13;
	Features.features.samplerAnisotropy = Supported.features.samplerAnisotropy;
	Features.features.fillModeNonSolid = Supported.features.fillModeNonSolid;
	Features.features.independentBlend = Supported.features.independentBlend;
	Features.features.shaderStorageImageWriteWithoutFormat = Supported.features.shaderStorageImageWriteWithoutFormat;
	Features.features.shaderStorageImageReadWithoutFormat = Supported.features.shaderStorageImageReadWithoutFormat;
	// Records what was actually enabled, so that later code can test for an optional feature
	// before relying on it.
	D.EnabledFeatures = Features.features;

	const float Priority = 1.0f;
	VkDeviceQueueCreateInfo QueueInfo = {VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
	QueueInfo.queueFamilyIndex = D.QueueFamily;
	QueueInfo.queueCount = 1;
	QueueInfo.pQueuePriorities = &Priority;

	VkDeviceCreateInfo Info = {VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
	Info.pNext = &Features;
	Info.queueCreateInfoCount = 1;
	Info.pQueueCreateInfos = &QueueInfo;
	Info.enabledExtensionCount = uint32_t(Extensions.size());
	Info.ppEnabledExtensionNames = Extensions.data();
	VK_CHECK(vkCreateDevice(D.PhysicalDevice, &Info, nullptr, &D.Device));
	vkGetDeviceQueue(D.Device, D.QueueFamily, 0, &D.Queue);

	if (D.bPushDescriptors)
	{
		D.CmdPushDescriptorSet = reinterpret_cast<PFN_vkCmdPushDescriptorSetKHR>(
			vkGetDeviceProcAddr(D.Device, "vkCmdPushDescriptorSetKHR"));
		// The flag stays true only if the entry point was found, so bPushDescriptors implies a
		// callable CmdPushDescriptorSet.
		D.bPushDescriptors = D.CmdPushDescriptorSet != nullptr;
	}
}

// The order is fixed: each step reads handles or properties that the one before stored in D. A
// step that fails does not return, so D may be left partly filled for DestroyDevice.
void StartDevice(FDevice& D)
{
	CreateInstance(D);
	PickPhysicalDevice(D);
	CreateLogicalDevice(D);
}

// lavapipe's manifest, when the loader would find it and the user has not chosen the drivers:
// PickPhysicalDevice takes the CPU device, so the loader need not open (and relocate) the others.
std::filesystem::path FindCpuDriverManifest()
{
	for (const char* Choice : {"VK_DRIVER_FILES", "VK_ICD_FILENAMES", "VK_ADD_DRIVER_FILES", "VK_LOADER_DRIVERS_SELECT", "VK_LOADER_DRIVERS_DISABLE"})
	{
		// Being set is enough, even to an empty string: the choice is then the user's and the
		// search ends with an empty path.
		if (std::getenv(Choice))
		{
			return {};
		}
	}
	utsname Machine;
	if (uname(&Machine) != 0)
	{
		return {};
	}
	// The loader's system-wide folders, in its order.
	std::vector<std::filesystem::path> Folders;
	// Splits a colon-separated list, using Default when the variable is unset or empty. For
	// "/usr/local/share:/usr/share" the first round takes 16 characters and removes 17, the colon
	// included. The second finds no colon, takes all 10 and removes min(10, 11) = 10, which ends
	// the loop. Empty entries, as in "a::b", are skipped.
	const auto AddEach = [&Folders](const char* Variable, const char* Default)
	{
		const char* Value = std::getenv(Variable);
		std::string_view List = Value && *Value ? Value : Default;
		while (!List.empty())
		{
			const std::string_view Folder = List.substr(0, List.find(':'));
			if (!Folder.empty())
			{
				Folders.push_back(std::filesystem::path(Folder) / "vulkan/icd.d");
			}
			List.remove_prefix(std::min(List.size(), Folder.size() + 1));
		}
	};
	AddEach("XDG_CONFIG_DIRS", "/etc/xdg");
	Folders.push_back("/etc/vulkan/icd.d");
	AddEach("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
	// On an x86-64 machine this gives lvp_icd.x86_64.json.
	const std::string Name = std::string("lvp_icd.") + Machine.machine + ".json";
	for (const std::filesystem::path& Folder : Folders)
	{
		std::error_code Error;
		// The error_code overload does not throw for a folder that is absent or unreadable; the
		// search just moves on to the next.
		if (std::filesystem::is_regular_file(Folder / Name, Error))
		{
			return Folder / Name;
		}
	}
	return {};
}

// Destroys what StartDevice made, also of a start that stopped half-way.
void DestroyDevice(FDevice& D)
{
	// Each handle is tested because a start can stop after any step, which relies on handles being
	// null until created. The device and messenger go before the instance they were made from. The
	// handles are not cleared, so D must not be used or destroyed again afterwards.
	if (D.Device)
	{
		vkDestroyDevice(D.Device, nullptr);
	}
	if (D.Messenger)
	{
		auto DestroyMessenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
			vkGetInstanceProcAddr(D.Instance, "vkDestroyDebugUtilsMessengerEXT"));
		DestroyMessenger(D.Instance, D.Messenger, nullptr);
	}
	if (D.Instance)
	{
		vkDestroyInstance(D.Instance, nullptr);
	}
}
} // namespace

// Never returns, as declared: it either throws to the catch in TryStartDeviceEarly or aborts. Code
// after a failed VK_CHECK therefore never runs, but locals of the start functions are unwound in a
// trial.
void FatalError(const char* Call, VkResult Result, const char* File, int Line)
{
	if (TTrialStart)
	{
		throw FTrialStartFailed();
	}
	std::fprintf(stderr, "%s:%d: %s failed: %s (%d)\n", File, Line, Call, ResultToString(Result), int(Result));
	std::fflush(stderr);
	std::abort();
}

void Fatal(const char* Format, ...)
{
	if (TTrialStart)
	{
		throw FTrialStartFailed();
	}
	va_list Args;
	va_start(Args, Format);
	std::vfprintf(stderr, Format, Args);
	va_end(Args);
	std::fputc('\n', stderr);
	std::fflush(stderr);
	std::abort();
}

const char* ResultToString(VkResult Result)
{
	switch (Result)
	{
// The macro turns the enumerator's own name into the string, so the text cannot drift from the
// case. Codes not listed share one generic name, which is why FatalError prints the number as
// well.
#define VK_RESULT_CASE(Name) case Name: return #Name;
		VK_RESULT_CASE(VK_SUCCESS)
		VK_RESULT_CASE(VK_NOT_READY)
		VK_RESULT_CASE(VK_TIMEOUT)
		VK_RESULT_CASE(VK_INCOMPLETE)
		VK_RESULT_CASE(VK_ERROR_OUT_OF_HOST_MEMORY)
		VK_RESULT_CASE(VK_ERROR_OUT_OF_DEVICE_MEMORY)
		VK_RESULT_CASE(VK_ERROR_INITIALIZATION_FAILED)
		VK_RESULT_CASE(VK_ERROR_DEVICE_LOST)
		VK_RESULT_CASE(VK_ERROR_MEMORY_MAP_FAILED)
		VK_RESULT_CASE(VK_ERROR_LAYER_NOT_PRESENT)
		VK_RESULT_CASE(VK_ERROR_EXTENSION_NOT_PRESENT)
		VK_RESULT_CASE(VK_ERROR_FEATURE_NOT_PRESENT)
		VK_RESULT_CASE(VK_ERROR_INCOMPATIBLE_DRIVER)
		VK_RESULT_CASE(VK_ERROR_TOO_MANY_OBJECTS)
		VK_RESULT_CASE(VK_ERROR_FORMAT_NOT_SUPPORTED)
		VK_RESULT_CASE(VK_ERROR_FRAGMENTED_POOL)
		VK_RESULT_CASE(VK_ERROR_OUT_OF_POOL_MEMORY)
		VK_RESULT_CASE(VK_ERROR_UNKNOWN)
#undef VK_RESULT_CASE
	default:
		return "VkResult";
	}
}

// Does nothing if a device already exists. The mutex is held to the end, so a GetDevice call on
// another thread waits for the outcome and then either uses this device or starts its own, after
// the environment variable has been put back.
void TryStartDeviceEarly()
{
	std::lock_guard Lock(GDeviceMutex);
	if (GDevicePtr)
	{
		return;
	}
	// Only for the trial: where lavapipe alone does not start, GetDevice looks at every driver.
	const std::filesystem::path CpuDriver = FindCpuDriverManifest();
	if (!CpuDriver.empty())
	{
		setenv("VK_DRIVER_FILES", CpuDriver.c_str(), 1);
	}
	auto Device = std::make_unique<FDevice>();
	// From here until the flag is cleared, failures on this thread throw and messages are held.
	// DestroyDevice in the catch runs under it too, so anything reported while cleaning up is
	// dropped with the rest.
	TTrialStart = true;
	bool bStarted = true;
	try
	{
		StartDevice(*Device);
	}
	catch (...)
	{
		// FTrialStartFailed, or anything else (no memory): the engine's own start tries again.
		DestroyDevice(*Device);
		bStarted = false;
	}
	TTrialStart = false;
	// Removing the variable restores the earlier state exactly, since a manifest is returned only
	// when VK_DRIVER_FILES was not set. This happens after failure as well, so that GetDevice sees
	// every driver.
	if (!CpuDriver.empty())
	{
		// The instance has its drivers; what the user set is what children and later starts see.
		unsetenv("VK_DRIVER_FILES");
	}
	std::vector<std::string> Lines = std::move(THeldLines);
	// A moved-from vector has no guaranteed content, so it is emptied explicitly; a later trial on
	// this thread must not inherit old lines or errors.
	THeldLines.clear();
	const uint32_t Errors = std::exchange(THeldErrors, 0);
	if (!bStarted)
	{
		return;
	}
	for (const std::string& Line : Lines)
	{
		std::fputs(Line.c_str(), stderr);
	}
	GValidationErrors.fetch_add(Errors, std::memory_order_relaxed);
	GDevicePtr = std::move(Device);
	// Published last, once the device is complete and owned.
	GDeviceFast.store(GDevicePtr.get(), std::memory_order_release);
}

// After the first start this is a single atomic load. The pointer is tested again under the lock,
// because another thread may have finished a start while this one waited. Here failures abort the
// process, so a returned reference always has a device behind it.
FDevice& GetDevice()
{
	if (FDevice* Device = GDeviceFast.load(std::memory_order_acquire))
	{
		return *Device;
	}
	std::lock_guard Lock(GDeviceMutex);
	if (!GDevicePtr)
	{
		auto Device = std::make_unique<FDevice>();
		StartDevice(*Device);
		GDevicePtr = std::move(Device);
		GDeviceFast.store(GDevicePtr.get(), std::memory_order_release);
	}
	return *GDevicePtr;
}

// Never starts a device and never waits: while a start is under way on another thread it returns
// false.
bool IsDeviceCreated()
{
	return GDeviceFast.load(std::memory_order_acquire) != nullptr;
}

// Does nothing without a device. References obtained from GetDevice end here, so no other thread
// may still be using one. A later GetDevice starts a new device.
void ShutdownDevice()
{
	std::lock_guard Lock(GDeviceMutex);
	if (!GDevicePtr)
	{
		return;
	}
	FDevice& D = *GDevicePtr;
	// Objects may not be destroyed while submitted work still uses them, so the queue is drained
	// before anything is released.
	VK_CHECK(vkDeviceWaitIdle(D.Device));
	// These run while the mutex is held but before GDeviceFast is cleared, so a GetDevice call
	// made inside them takes the fast path instead of locking again. They must precede
	// DestroyDevice, as a device's objects have to be destroyed before it.
	ShutdownCommands();
	ShutdownPipelines();
	ShutdownResources();
	DestroyDevice(D);
	GDeviceFast.store(nullptr, std::memory_order_release);
	GDevicePtr.reset();
}

uint32_t GetValidationErrorCount()
{
	return GValidationErrors.load(std::memory_order_relaxed);
}

// The table has a slot for each core type, 0 to 25. Extension object types have values far above
// that and are fatal here, whereas GetObjectsCreatedCount answers 0 for them.
void CountObjectCreated(VkObjectType Type)
{
	if (uint32_t(Type) >= std::size(GObjectsCreated))
	{
		Fatal("VulkanBackend: no creation counter for object type %d", int(Type));
	}
	GObjectsCreated[Type].fetch_add(1, std::memory_order_relaxed);
}

uint64_t GetObjectsCreatedCount(VkObjectType Type)
{
	return uint32_t(Type) < std::size(GObjectsCreated) ? GObjectsCreated[Type].load(std::memory_order_relaxed) : 0;
}

// Bit i of TypeBits allows memory type i. The first pass wants Required and Preferred together,
// the second settles for Required. With TypeBits 0b110, type 1 having only the required flags and
// type 2 having both, the first pass returns 2; if type 2 lacked the preferred flags, the second
// would return 1. Within a pass the lowest index wins, which follows Vulkan's ordering of types.
// Finding none is fatal, so callers need not check the result.
uint32_t FindMemoryType(uint32_t TypeBits, VkMemoryPropertyFlags Required, VkMemoryPropertyFlags Preferred)
{
	const VkPhysicalDeviceMemoryProperties& Memory = GetDevice().MemoryProperties;
	for (const VkMemoryPropertyFlags Wanted : {Required | Preferred, Required})
	{
		for (uint32_t Index = 0; Index < Memory.memoryTypeCount; ++Index)
		{
			if ((TypeBits & (1u << Index)) && (Memory.memoryTypes[Index].propertyFlags & Wanted) == Wanted)
			{
				return Index;
			}
		}
	}
	Fatal("VulkanBackend: no memory type for bits 0x%x with flags 0x%x", TypeBits, Required);
}
} // namespace VulkanBackend
