/*
 * Draws six generated cube faces into a panorama through the shader executor and compares the
 * result with a CPU reference. The fixture builds the faces and uploads the same data as textures,
 * so both sides sample one scene. The test then counts pixels whose worst channel is off by more
 * than one 8-bit step, with alpha kept and then inverted.
 */
#include "RenderTestEnvironment.h"

#include "Cube2EquiExecutor.h"
#include "ProjectionReference.h"

namespace
{
using namespace VelmoraTest;
namespace Ref = VelmoraReference;

class Cube2EquiTest : public FRenderTest
{
protected:
	void SetUp() override
	{
		FRenderTest::SetUp();
		Cube = Ref::MakeFaces(FaceSize);
		for (int32 k = 0; k < 6; ++k)
		{
			Faces.Add(MakeTexture(Cube.faces[k], FaceSize, FaceSize));
		}
	}

	static constexpr int32 FaceSize = 64;
	Ref::CubeFaces Cube;
	TArray<TRefCountPtr<FRHITexture>> Faces;
};

TEST_F(Cube2EquiTest, DrawsTheReferencePanorama)
{
	constexpr int32 W = 1024, H = 512;
	auto Target = MakeRenderTarget(W, H);
	for (bool bInvertAlpha : {false, true})
	{
		// Both passes share one target, so a pixel the second pass failed to overwrite would keep
		// its uninverted alpha and count as bad.
		FCube2EquiExecutor Executor;
		Executor.SetTextures(Target.get(), Faces);
		ASSERT_TRUE(Executor.CanExecute());
		Executor.ExecuteShaderRHI(CmdList(), bInvertAlpha);
		const TArray<FLinearColor> Pixels = ReadPixels(Target->GetRenderTargetResource()->TextureRHI);
		double WorstError = 0;
		int32 Bad = 0;
		for (int32 y = 0; y < H; ++y)
		{
			for (int32 x = 0; x < W; ++x)
			{
				const Ref::RGBA E = Ref::EquirectReferencePixel(Cube, x, y, W, H, bInvertAlpha);
				const FLinearColor& G = Pixels[y * W + x];
				const double Error = std::max({std::abs(G.R - E.r), std::abs(G.G - E.g), std::abs(G.B - E.b), std::abs(G.A - E.a)});
				WorstError = std::max(WorstError, Error);
				Bad += Error > 1.0 / 255.0;
			}
		}
		// Seam pixels may pick the neighbouring face in single precision; nothing else may differ.
		EXPECT_LE(Bad, W * H / 1000) << "invert alpha " << bInvertAlpha << ": worst error " << WorstError;
	}
}
}
