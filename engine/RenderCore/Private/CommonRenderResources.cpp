/*
 * Defines the vertex layout of FFilterVertex: one interleaved stream with a four-float position at
 * attribute 0 and a two-float UV at attribute 1.
 */
#include "CommonRenderResources.h"

TGlobalResource<FFilterVertexDeclaration> GFilterVertexDeclaration;

void FFilterVertexDeclaration::InitRHI()
{
	FVertexDeclarationElementList Elements;
	constexpr uint16 Stride = sizeof(FFilterVertex);
	Elements.Add(FVertexElement(0, offsetof(FFilterVertex, Position), VET_Float4, 0, Stride));
	Elements.Add(FVertexElement(0, offsetof(FFilterVertex, UV), VET_Float2, 1, Stride));
	VertexDeclarationRHI = RHICreateVertexDeclaration(Elements);
}
