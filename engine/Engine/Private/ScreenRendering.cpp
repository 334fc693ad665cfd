/*
 * Registers FScreenVS as a vertex shader with entry point MainVS.
 */
#include "ScreenRendering.h"

IMPLEMENT_SHADER_TYPE(, FScreenVS, TEXT("/Engine/Private/ScreenVertexShader.usf"), TEXT("MainVS"), SF_Vertex)
