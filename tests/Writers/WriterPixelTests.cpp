#include "WriterTestSupport.h"

#include <numbers>

namespace
{
using namespace VelmoraTest;

// Rows of the engine's rotation matrix: the rotated X, Y and Z axes.
struct FRows
{
	double M[3][3];
};

FRows RowsOf(const FRotator& Rotation)
{
	const FRotationMatrix Matrix(Rotation);
	FRows Rows;
	for (int r = 0; r < 3; ++r)
	{
		for (int c = 0; c < 3; ++c)
		{
			Rows.M[r][c] = Matrix.M[r][c];
		}
	}
	return Rows;
}

Ref::Vec3 Row(const FRows& Rows, int r) { return {Rows.M[r][0], Rows.M[r][1], Rows.M[r][2]}; }

class WriterPixelTest : public FRenderTest
{
protected:
	void SetUp() override
	{
		FRenderTest::SetUp();
		Cube = Ref::MakeFaces(FaceSize);
		Faces = MakeSceneFaceTargets(Cube);
	}

	// Draws with Write, then compares every pixel with Reference(x, y); a pixel is off when a
	// channel differs by more than 2/255, or is not a number. Allows off pixels only where the image has edges the
	// GPU's float and filter precision can land on either side of.
	template <typename FWrite, typename FReference>
	void ExpectMatchesReference(const std::string& What, int32 W, int32 H, FWrite&& Write, FReference&& Reference, double AllowedOffFraction)
	{
		auto Output = MakeRenderTarget(W, H);
		Write(CmdList(), Faces.Array(), Output.get());
		const TArray<FLinearColor> Pixels = ReadPixels(RenderTargetTexture(Output.get()));
		ASSERT_EQ(Pixels.Num(), W * H);
		double Worst = 0;
		int32 Off = 0, FirstOffX = -1, FirstOffY = -1;
		for (int32 y = 0; y < H; ++y)
		{
			for (int32 x = 0; x < W; ++x)
			{
				const Ref::RGBA E = Reference(x, y);
				const FLinearColor& G = Pixels[y * W + x];
				const double Error = std::max({std::abs(G.R - E.r), std::abs(G.G - E.g), std::abs(G.B - E.b), std::abs(G.A - E.a)});
				Worst = std::max(Worst, Error);
				if (!(Error <= 2.0 / 255.0) && Off++ == 0)
				{
					FirstOffX = x, FirstOffY = y;
				}
			}
		}
		EXPECT_LE(Off, int32(W * H * AllowedOffFraction)) << What << ": " << Off << " of " << W * H << " pixels off, worst error " << Worst << ", first at (" << FirstOffX
														   << ", " << FirstOffY << ")";
	}

	static constexpr int32 FaceSize = 64;
	Ref::CubeFaces Cube;
	FTargets Faces;
};

TEST_F(WriterPixelTest, CubeMapCellsAreTheFacesAsCaptured)
{
	// Cells of 56 pixels from 64-pixel faces, so output pixels fall between face texels.
	constexpr int32 W = 3 * 56, H = 2 * 56;
	for (bool bInvertAlpha : {false, true})
	{
		ExpectMatchesReference("invert alpha " + std::to_string(bInvertAlpha), W, H,
			[&](FRHICommandListImmediate& RHICmdList, TArray<UTextureRenderTarget2D*> CubeFaces, UTextureRenderTarget2D* Output)
			{ CubeMapOutputShader::WriteCubeMap_RHI(RHICmdList, CubeFaces, Output, bInvertAlpha); },
			[&](int32 x, int32 y) { return Ref::CubeMapReferencePixel(Cube, x, y, W, H, bInvertAlpha); }, 0.0);
	}
}

TEST_F(WriterPixelTest, DomeMasterMatchesTheFisheyeReference)
{
	constexpr int32 Size = 128;
	const struct
	{
		int32 Angle;
		FRotator Rotation;
		bool bInvertAlpha;
	} Cases[] = {
		{180, FRotator(0, 0, 0), false},
		{360, FRotator(0, 0, 0), true},
		{180, FRotator(90, 0, 0), false},
		{360, FRotator(90, 0, 0), false},
		{180, FRotator(25, -130, 40), true},
		{360, FRotator(-35, 70, -15), false},
		// A negative angle turns the image half a turn about its centre.
		{-180, FRotator(0, 0, 0), false},
		{-270, FRotator(25, -130, 40), true},
	};
	for (const auto& Case : Cases)
	{
		const FRows Rows = RowsOf(Case.Rotation);
		const double Turns = Case.Angle / 360.0;
		const std::string What = "angle " + std::to_string(Case.Angle) + ", rotation (" + std::to_string(Case.Rotation.Pitch) + ", " + std::to_string(Case.Rotation.Yaw) + ", "
							   + std::to_string(Case.Rotation.Roll) + ")";
		ExpectMatchesReference(What, Size, Size,
			[&](FRHICommandListImmediate& RHICmdList, TArray<UTextureRenderTarget2D*> CubeFaces, UTextureRenderTarget2D* Output)
			{ DomeOutputShader::WriteDomeMaster_RHI(RHICmdList, CubeFaces, Output, Case.Angle, Case.Rotation, Case.bInvertAlpha); },
			[&](int32 x, int32 y)
			{
				return Turns < 0 ? Ref::DomeMasterReferencePixel(Cube, Size - 1 - x, Size - 1 - y, Size, Size, -Turns, Rows.M, Case.bInvertAlpha)
								 : Ref::DomeMasterReferencePixel(Cube, x, y, Size, Size, Turns, Rows.M, Case.bInvertAlpha);
			},
			// Face seams and the rim of the circle.
			0.002);
	}
}

TEST_F(WriterPixelTest, MirrorDomeMatchesTheMirrorReference)
{
	const struct
	{
		const char* Name;
		int32 W, H;
		int32 FocalLength;
		FRotator ProjectorRotation;
		FVector ProjectorLocation;
		FRotator DomeRotation;
		float Aspect;
		bool bInvertAlpha;
		// Face seams and the mirror's rim, where the reflection turns fastest.
		double AllowedOffFraction;
	} Cases[] = {
		{"on axis", 128, 128, 90, FRotator(0, 0, 0), FVector(-3, 0, 0), FRotator(0, 0, 0), 1.0f, false, 0.005},
		{"off axis", 160, 96, 120, FRotator(-10, 80, 5), FVector(0.3, -2.5, 0.6), FRotator(90, 0, 0), 0.75f, true, 0.005},
		// Focal term 0: every ray but the centre pixel's lies across the projector's view and
		// misses the mirror; the centre pixel of an odd size has no direction but the forward one.
		{"focal term 0, odd size", 33, 33, 360, FRotator(0, 0, 0), FVector(-3, 0, 0), FRotator(0, 0, 0), 1.0f, false, 0.0},
	};
	for (const auto& Case : Cases)
	{
		const FRows Projector = RowsOf(Case.ProjectorRotation);
		const FRows Dome = RowsOf(Case.DomeRotation);
		Ref::MirrorDomeParams Params;
		Params.focalTerm = 1.0 + std::cos(Case.FocalLength / 2.0 * std::numbers::pi / 180.0);
		Params.aspect = Case.Aspect;
		Params.origin = {Case.ProjectorLocation.X, Case.ProjectorLocation.Y, Case.ProjectorLocation.Z};
		Params.forward = Row(Projector, 0);
		Params.right = Row(Projector, 1);
		Params.up = Row(Projector, 2);
		ExpectMatchesReference(Case.Name, Case.W, Case.H,
			[&](FRHICommandListImmediate& RHICmdList, TArray<UTextureRenderTarget2D*> CubeFaces, UTextureRenderTarget2D* Output)
			{
				MirrorDomeOutputShader::WriteMirrorDome_RHI(RHICmdList, CubeFaces, Output, Case.FocalLength, Case.ProjectorRotation, Case.ProjectorLocation, Case.DomeRotation,
					Case.Aspect, Case.bInvertAlpha);
			},
			[&](int32 x, int32 y) { return Ref::MirrorDomeReferencePixel(Cube, x, y, Case.W, Case.H, Params, Dome.M, Case.bInvertAlpha); }, Case.AllowedOffFraction);
	}
}

// Flat faces: the centre ray of a projector aimed at the mirror centre comes straight back, so
// it shows the face behind the projector, opposite to where it looks.
TEST_F(WriterPixelTest, MirrorCentreRaySeesTheFaceOppositeToWhereItLooks)
{
	constexpr int32 Flat = 4, Size = 32;
	auto FlatColour = [](int32 k) { return Ref::RGBA{0.1 + 0.15 * k, 0.9 - 0.12 * k, 0.2 + 0.1 * (k % 3), 0.25}; };
	std::vector<Ref::Image> Images;
	for (int32 k = 0; k < 6; ++k)
	{
		const Ref::RGBA C = FlatColour(k);
		Ref::Image Image;
		for (int32 i = 0; i < Flat * Flat; ++i)
		{
			Image.insert(Image.end(), {float(C.r), float(C.g), float(C.b), float(C.a)});
		}
		Images.push_back(Image);
	}
	const FTargets FlatFaces = MakeFaceTargets(Images, Flat);

	const struct
	{
		const char* Name;
		FRotator Looks;
		int32 Seen;
	} Cases[] = {
		{"looking along +X", FRotator(0, 0, 0), Ref::Back},
		{"looking along +Y", FRotator(0, 90, 0), Ref::Left},
		{"looking down", FRotator(-90, 0, 0), Ref::Up},
	};
	for (const auto& Case : Cases)
	{
		const FVector Forward = Case.Looks.RotateVector(FVector(1, 0, 0));
		auto Output = MakeRenderTarget(Size, Size);
		MirrorDomeOutputShader::WriteMirrorDome_RHI(CmdList(), FlatFaces.Array(), Output.get(), 90, Case.Looks, Forward * -3.0, FRotator(0, 0, 0), 1.0f, false);
		const TArray<FLinearColor> Pixels = ReadPixels(RenderTargetTexture(Output.get()));
		const Ref::RGBA Expected = FlatColour(Case.Seen);
		// The four pixels around the image centre.
		for (int32 y : {Size / 2 - 1, Size / 2})
		{
			for (int32 x : {Size / 2 - 1, Size / 2})
			{
				const FLinearColor& G = Pixels[y * Size + x];
				EXPECT_NEAR(G.R, Expected.r, 1e-4) << Case.Name << " at (" << x << ", " << y << ")";
				EXPECT_NEAR(G.G, Expected.g, 1e-4) << Case.Name;
				EXPECT_NEAR(G.B, Expected.b, 1e-4) << Case.Name;
			}
		}
	}
}
}
