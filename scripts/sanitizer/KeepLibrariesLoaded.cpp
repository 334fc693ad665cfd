// Sanitized builds only: no library is ever unloaded, so that a leak report can still name the library
// that made the block (the Vulkan loader unloads the driver and the layers when the instance goes).
// Every program links this library ahead of the C library, where the sanitizer's own dlclose finds
// the next definition.
extern "C" __attribute__((visibility("default"))) int dlclose(void*)
{
	return 0;
}
