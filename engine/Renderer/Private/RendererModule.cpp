/*
 * Implements the renderer module, whose one operation draws a textured rectangle with the pipeline
 * state already bound. It reads the vertex layout from that state, converts pixels and texels to
 * clip space and texture coordinates, fills a new vertex buffer and issues the draw. Render
 * targets, shaders and their parameters must therefore be set beforehand, as DrawScreenPass does.
 */
#include "RendererInterface.h"
#include "Modules/ModuleManager.h"
#include "RHI.h"

namespace
{
class FRendererModule final : public IRendererModule
{
public:
	// Positions go to the vertex shader in clip space (y = -1 on the top row), so a pass-through
	// vertex shader needs no parameters. The vertices follow the bound vertex declaration.
	void DrawRectangle(FRHICommandList& RHICmdList, float X, float Y, float SizeX, float SizeY, float U, float V, float SizeU, float SizeV, FIntPoint TargetSize,
		FIntPoint TextureSize, const TShaderRef<FShader>& VertexShader, EDrawRectangleFlags Flags) override
	{
		const FRHIGraphicsPipelineState* State = RHICmdList.GetBoundGraphicsPipelineState();
		checkf(State, TEXT("DrawRectangle needs a pipeline state"));
		// Layout used without a declaration: four position floats, then two texture coordinate
		// floats at byte 16, 24 bytes in all.
		uint32 Stride = sizeof(float) * 6;
		uint32 PositionOffset = 0;
		uint32 UVOffset = sizeof(float) * 4;
		if (const FRHIVertexDeclaration* Declaration = State->Initializer.BoundShaderState.VertexDeclarationRHI)
		{
			for (const FVertexElement& Element : Declaration->Elements)
			{
				// Attribute 0 of stream 0 is the position and also supplies the stride; attribute
				// 1 is the texture coordinate.
				if (Element.StreamIndex == 0 && Element.AttributeIndex == 0)
				{
					PositionOffset = Element.Offset;
					Stride = Element.Stride;
				}
				if (Element.StreamIndex == 0 && Element.AttributeIndex == 1)
				{
					UVOffset = Element.Offset;
				}
			}
		}

		// On a target 200 pixels wide, pixel 50 gives 50 / 200 * 2 - 1 = -0.5. Both axes of
		// TargetSize must be nonzero.
		auto ClipX = [&](float PixelX) { return PixelX / float(TargetSize.X) * 2.0f - 1.0f; };
		auto ClipY = [&](float PixelY) { return PixelY / float(TargetSize.Y) * 2.0f - 1.0f; };
		const float X0 = ClipX(X), X1 = ClipX(X + SizeX), Y0 = ClipY(Y), Y1 = ClipY(Y + SizeY);
		// A negative SizeV flips the image: V = 64 and SizeV = -64 on a 64-texel texture give V0 =
		// 1 and V1 = 0.
		const float U0 = U / float(TextureSize.X), U1 = (U + SizeU) / float(TextureSize.X);
		const float V0 = V / float(TextureSize.Y), V1 = (V + SizeV) / float(TextureSize.Y);
		// Two triangles; or, with the triangle optimisation, one triangle twice the rectangle's size
		// whose corner beyond the diagonal the target clips away.
		const bool bOneTriangle = Flags == EDRF_UseTriangleOptimization;
		// Doubling keeps the mapping: for a full target X runs from -1 to 3 and U from 0 to 2, so
		// X = 1 still samples U = 1. The rectangle must reach the right and bottom edges of the
		// viewport, or the excess shows.
		const float X2 = 2.0f * X1 - X0, Y2 = 2.0f * Y1 - Y0, U2 = 2.0f * U1 - U0, V2 = 2.0f * V1 - V0;
		const float Quad[6][4] = {{X0, Y0, U0, V0}, {X1, Y0, U1, V0}, {X0, Y1, U0, V1}, {X1, Y0, U1, V0}, {X1, Y1, U1, V1}, {X0, Y1, U0, V1}};
		const float Triangle[3][4] = {{X0, Y0, U0, V0}, {X2, Y0, U2, V0}, {X0, Y2, U0, V2}};
		const float(*Corners)[4] = bOneTriangle ? Triangle : Quad;
		const int32 NumVertices = bOneTriangle ? 3 : 6;

		FRHIResourceCreateInfo CreateInfo(TEXT("DrawRectangleVertices"));
		FBufferRHIRef Vertices = RHICreateVertexBuffer(Stride * NumVertices, EBufferUsageFlags::Volatile, CreateInfo);
		uint8* Data = static_cast<uint8*>(RHILockBuffer(Vertices, 0, Stride * NumVertices, RLM_WriteOnly));
		// The declaration may have elements or gaps that the loop does not write; they read as
		// zero.
		FMemory::Memzero(Data, Stride * NumVertices);
		for (int32 i = 0; i < NumVertices; ++i)
		{
			const float Position[4] = {Corners[i][0], Corners[i][1], 0.0f, 1.0f};
			const float UV[2] = {Corners[i][2], Corners[i][3]};
			// Each vertex needs 16 bytes from PositionOffset and 8 from UVOffset within its
			// stride. The coordinates are copied second, so they win where the two overlap.
			FMemory::Memcpy(Data + i * Stride + PositionOffset, Position, sizeof(Position));
			FMemory::Memcpy(Data + i * Stride + UVOffset, UV, sizeof(UV));
		}
		RHIUnlockBuffer(Vertices);
		RHICmdList.SetStreamSource(0, Vertices, 0);
		// The second argument counts triangles, not vertices, so the bound state must use a
		// triangle list.
		RHICmdList.DrawPrimitive(0, bOneTriangle ? 1 : 2, 1);
	}
};
}

// DrawPostProcessPass finds the module by the name Renderer, so the two must agree.
IMPLEMENT_ENGINE_MODULE(FRendererModule, Renderer)
