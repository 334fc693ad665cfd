#pragma once

#include "GlobalShader.h"

#ifndef ENGINE_API
#define ENGINE_API DLLEXPORT
#endif

// The engine's full-screen vertex shader: draws rectangles from DrawRectangle's vertices.
class ENGINE_API FScreenVS : public FGlobalShader
{
	DECLARE_GLOBAL_SHADER(FScreenVS);

public:
	FScreenVS() = default;
	explicit FScreenVS(const ShaderMetaType::CompiledShaderInitializerType& Initializer) : FGlobalShader(Initializer) {}
};
