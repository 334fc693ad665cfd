#include "TextureVertexDeclaration.h"

TGlobalResource<FTextureVertexDeclaration> GTextureVertexDeclaration;

void FTextureVertexDeclaration::InitRHI()
{
	FVertexDeclarationElementList Elements;
	// The stride is 32: the eight bytes after the texture coordinate belong to the vertex but are not read.
	const uint32 Stride = 32;
	Elements.Add(FVertexElement(0, 0, VET_Float4, 0, Stride, false));
	Elements.Add(FVertexElement(0, 16, VET_Float2, 1, Stride, false));
	VertexDeclarationRHI = RHICreateVertexDeclaration(Elements);
}

void FTextureVertexDeclaration::ReleaseRHI()
{
	VertexDeclarationRHI.SafeRelease();
}
