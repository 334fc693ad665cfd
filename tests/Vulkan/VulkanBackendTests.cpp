// The Vulkan backend on lavapipe, validation layer on: every test must leave the error count unchanged.
#include "VulkanCommands.h"
#include "VulkanDevice.h"
#include "VulkanFaultIn.h"
#include "VulkanFormats.h"
#include "VulkanRing.h"

#include <gtest/gtest.h>
#include <shaderc/shaderc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace VulkanBackend;

namespace
{
// Global environments are set up before the first fixture and torn down after the last, so the
// variable is in place when a fixture calls GetDevice(), and the device goes once no test needs
// it.
class FValidationEnvironment : public ::testing::Environment
{
public:
	// The last argument overwrites a value already present in the environment of the caller.
	void SetUp() override { setenv("VELMORA_VULKAN_VALIDATION", "1", 1); }

	void TearDown() override
	{
		// Taken directly before the shutdown because the counter need not be zero by now:
		// ValidationErrorsAreCounted raises it on purpose.
		const uint32_t Before = GetValidationErrorCount();
		ShutdownDevice();
		// The layer reports objects still alive when the device goes.
		EXPECT_EQ(GetValidationErrorCount(), Before) << "validation errors at shutdown (leaked objects?), see stderr";
		ShutdownDevice(); // a second shutdown is a no-op
	}
};
// The initialiser registers the environment before main() runs. GoogleTest takes ownership of the
// object and deletes it.
const ::testing::Environment* const GEnvironment = ::testing::AddGlobalTestEnvironment(new FValidationEnvironment);

class VulkanBackendTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(GetDevice().bValidation) << "VK_LAYER_KHRONOS_validation did not load";
		Context = &GetCommandContext();
		// Read after GetDevice(), so messages from creating the device are not charged to this
		// test.
		ErrorsBefore = GetValidationErrorCount();
	}

	// The waiting submit comes first because work recorded by the test may still cause validation
	// errors, and destroys held back for that work can finish only once it has completed. Both
	// checks below rely on this.
	void TearDown() override
	{
		Submit(*Context, true);
		EXPECT_EQ(GetValidationErrorCount(), ErrorsBefore) << "validation errors, see stderr";
		EXPECT_EQ(GetPendingDestroyCount(), 0u) << "destroys still pending after every submission completed";
	}

	FCommandContext* Context = nullptr;
	uint32_t ErrorsBefore = 0;
};

// ---- Pixel decoding -------------------------------------------------------------------------

double HalfToDouble(uint16_t Half)
{
	// A half has one sign bit, five exponent bits and ten mantissa bits.
	const int Sign = Half >> 15;
	const int Exponent = (Half >> 10) & 0x1f;
	const int Mantissa = Half & 0x3ff;
	double Value;
	if (Exponent == 0)
	{
		// Zero and the subnormals: no implicit leading one, and the smallest step is 2^-24.
		Value = std::ldexp(Mantissa, -24);
	}
	else if (Exponent == 31)
	{
		Value = Mantissa ? NAN : INFINITY;
	}
	else
	{
		// Adds the implicit leading one as 1024 and merges the exponent bias of 15 with the ten
		// mantissa bits into 25. For 0x63d0, exponent 24 and mantissa 976 give 2000 * 2^-1 = 1000.
		Value = std::ldexp(1024 + Mantissa, Exponent - 25);
	}
	return Sign ? -Value : Value;
}

// RGBA of the texel at Bytes, missing channels as (0, 0, 0, 1).
std::array<double, 4> DecodeTexel(VkFormat Format, const uint8_t* Bytes)
{
	switch (Format)
	{
	case VK_FORMAT_R8G8B8A8_UNORM:
		return {Bytes[0] / 255.0, Bytes[1] / 255.0, Bytes[2] / 255.0, Bytes[3] / 255.0};
	case VK_FORMAT_B8G8R8A8_UNORM:
		// Blue comes first in memory, so bytes 0 and 2 change places to return RGBA.
		return {Bytes[2] / 255.0, Bytes[1] / 255.0, Bytes[0] / 255.0, Bytes[3] / 255.0};
	case VK_FORMAT_R16G16B16A16_SFLOAT:
	{
		uint16_t H[4];
		// Copied instead of cast, as a byte pointer guarantees no alignment for wider types.
		std::memcpy(H, Bytes, sizeof(H));
		return {HalfToDouble(H[0]), HalfToDouble(H[1]), HalfToDouble(H[2]), HalfToDouble(H[3])};
	}
	case VK_FORMAT_R32_SFLOAT:
	{
		float F;
		std::memcpy(&F, Bytes, sizeof(F));
		return {F, 0.0, 0.0, 1.0};
	}
	default:
		// Non-fatal, since a function with a return value cannot use FAIL(). The caller goes on
		// with zeros, but the test is marked as failed.
		ADD_FAILURE() << "no decoder for format " << Format;
		return {};
	}
}

std::vector<uint8_t> ReadWholeMip(FCommandContext& Context, FImage& Image, uint32_t Mip = 0, uint32_t Layer = 0)
{
	// Rows are packed without padding, so callers can find texel (X, Y) at (Y * width + X) * bytes
	// per pixel. The cast widens the product before it is used as a size.
	const size_t RowPitch = size_t(GetMipWidth(Image, Mip)) * GetBytesPerPixel(Image.Format);
	std::vector<uint8_t> Pixels(RowPitch * GetMipHeight(Image, Mip));
	FImageRegion Region;
	// Only mip and layer are chosen; the extent keeps its default, which stands for the whole mip.
	// ReadbackImage submits the recorded work and waits, so the vector is filled on return.
	Region.Mip = Mip;
	Region.BaseLayer = Layer;
	ReadbackImage(Context, Image, Region, Pixels.data(), RowPitch);
	return Pixels;
}

// ---- Clear and read back --------------------------------------------------------------------

struct FClearCase
{
	const char* Name;
	VkFormat Format;
	std::array<float, 4> Color;
	bool bLoadOpClear; // clear as a rendering load op rather than vkCmdClearColorImage
	// Largest accepted difference per channel. For the 8-bit formats it is half a step, 0.5 / 255,
	// the most that correct rounding can cause.
	double Tolerance;
};

// Short and stable, as CTest puts the printed parameter into the test name.
void PrintTo(const FClearCase& Case, std::ostream* Out)
{
	*Out << Case.Name;
}

class ClearReadbackTest : public VulkanBackendTest, public ::testing::WithParamInterface<FClearCase>
{
};

TEST_P(ClearReadbackTest, ReadsBackTheClearColour)
{
	const FClearCase& Case = GetParam();
	FImageDesc Desc;
	Desc.Width = 7; // odd, so row sizes are not all powers of two
	Desc.Height = 5;
	Desc.Format = Case.Format;
	Desc.Usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
	FImage Image = CreateImage(Desc);

	VkClearColorValue Clear;
	// Fills all 16 bytes of the union through its float member, which is the right one for
	// normalised and floating-point formats alike.
	std::memcpy(Clear.float32, Case.Color.data(), sizeof(Clear.float32));
	if (Case.bLoadOpClear)
	{
		FColorAttachment Attachment;
		Attachment.Image = &Image;
		Attachment.LoadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
		Attachment.ClearColor = Clear;
		BeginRendering(*Context, {&Attachment, 1});
		EndRendering(*Context);
	}
	else
	{
		ClearColorImage(*Context, Image, Clear);
	}

	const std::vector<uint8_t> Pixels = ReadWholeMip(*Context, Image);
	const uint32_t Bpp = GetBytesPerPixel(Case.Format);
	// R32 stores one channel, and the others are made up by DecodeTexel, so comparing them would
	// test nothing.
	const bool bSingleChannel = Case.Format == VK_FORMAT_R32_SFLOAT;
	for (uint32_t Texel = 0; Texel < Desc.Width * Desc.Height; ++Texel)
	{
		const std::array<double, 4> Got = DecodeTexel(Case.Format, Pixels.data() + Texel * Bpp);
		for (int Channel = 0; Channel < (bSingleChannel ? 1 : 4); ++Channel)
		{
			ASSERT_NEAR(Got[Channel], Case.Color[Channel], Case.Tolerance)
				<< "texel " << Texel << " channel " << Channel;
		}
	}
	DestroyImage(Image);
}

// Where a colour falls between two 8-bit steps the tolerance matters: 0.25 * 255 = 63.75 is stored
// as 64, which is off by about 0.001 and below the limit of about 0.002. The RGBA16F colours are
// all exactly representable as halves, so they must come back without any difference.
INSTANTIATE_TEST_SUITE_P(Formats, ClearReadbackTest,
	::testing::Values(FClearCase{"RGBA8", VK_FORMAT_R8G8B8A8_UNORM, {0.2f, 0.4f, 0.6f, 1.0f}, false, 0.5 / 255},
		FClearCase{"RGBA8_LoadOp", VK_FORMAT_R8G8B8A8_UNORM, {1.0f, 0.0f, 0.8f, 0.4f}, true, 0.5 / 255},
		FClearCase{"BGRA8", VK_FORMAT_B8G8R8A8_UNORM, {1.0f, 0.25f, 0.0f, 0.6f}, false, 0.5 / 255},
		FClearCase{"RGBA16F", VK_FORMAT_R16G16B16A16_SFLOAT, {0.25f, -1.5f, 1000.0f, 1.0f}, false, 0.0},
		FClearCase{"RGBA16F_LoadOp", VK_FORMAT_R16G16B16A16_SFLOAT, {0.125f, 2.0f, -0.5f, 0.75f}, true, 0.0},
		FClearCase{"R32F_LoadOp", VK_FORMAT_R32_SFLOAT, {3.14159f, 0, 0, 0}, true, 1e-6}),
	[](const ::testing::TestParamInfo<FClearCase>& Info) { return std::string(Info.param.Name); });

// ---- Deferred creation clear ----------------------------------------------------------------

// What happens to an image between DeferClearColorImage and the read-back, and which texels then
// hold the written byte rather than the clear colour.
struct FDeferredClearCase
{
	const char* Name;
	void (*Act)(FCommandContext& Context, FImage& Image);
	// Tells the expected contents independently of Act: true where the texel must hold
	// WrittenByte, false where the clear colour must show.
	bool (*IsWritten)(uint32_t X, uint32_t Y);
	// Read where the texels lie instead of through the read-back buffer.
	bool bReadInPlace = false;
};

void PrintTo(const FDeferredClearCase& Case, std::ostream* Out)
{
	*Out << Case.Name;
}

constexpr uint32_t DeferredWidth = 16;
constexpr uint32_t DeferredHeight = 8;
// Differs from each channel of the clear colour, 51, 102, 153 and 255, so no single byte can be
// mistaken for the other kind.
constexpr uint8_t WrittenByte = 0xab;
// The region the partial writes cover.
constexpr FImageRegion Block = {0, 0, 1, 4, 2, 6, 3};

bool InBlock(uint32_t X, uint32_t Y)
{
	// The bounds are half-open: a block that starts at 4 and is 6 wide covers columns 4 to 9. The
	// casts avoid comparing signed with unsigned values.
	return X >= uint32_t(Block.X) && X < Block.X + Block.Width && Y >= uint32_t(Block.Y) && Y < Block.Y + Block.Height;
}

void UploadBlock(FCommandContext& Context, FImage& Image)
{
	// Four bytes per texel, which matches the default format used by the images of these tests.
	const std::vector<uint8_t> Bytes(size_t(Block.Width) * Block.Height * 4, WrittenByte);
	UploadImage(Context, Image, Block, Bytes.data(), Block.Width * 4);
}

class DeferredClearTest : public VulkanBackendTest, public ::testing::WithParamInterface<FDeferredClearCase>
{
};

TEST_P(DeferredClearTest, TexelsNotWrittenReadAsTheClearColour)
{
	const FDeferredClearCase& Case = GetParam();
	FImageDesc Desc;
	Desc.Width = DeferredWidth;
	Desc.Height = DeferredHeight;
	Desc.Usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
	FImage Image = CreateImage(Desc);
	// Nothing else may touch the image between this call and Act, because the cases are about what
	// the first use does to a clear that is still outstanding.
	DeferClearColorImage(*Context, Image, {{0.2f, 0.4f, 0.6f, 1.0f}});
	Case.Act(*Context, Image);

	std::vector<uint8_t> Pixels;
	if (Case.bReadInPlace)
	{
		// Reading in place works only on mapped memory, so a null pointer has to end the test
		// before Texels is used.
		ASSERT_NE(Image.Mapped, nullptr) << "lavapipe images are read in place";
		const uint8_t* Texels = ReadImageInPlace(*Context, Image);
		for (uint32_t Y = 0; Y < DeferredHeight; ++Y)
		{
			// Rows in the image lie RowPitch apart, which may be more than 16 * 4 = 64 bytes.
			// Copying just the texels gives the packed layout that the other branch returns, so
			// the loop below serves both.
			Pixels.insert(Pixels.end(), Texels + Y * Image.RowPitch, Texels + Y * Image.RowPitch + DeferredWidth * 4);
		}
	}
	else
	{
		Pixels = ReadWholeMip(*Context, Image);
	}
	// The clear colour in 8 bits: 0.2 * 255 = 51, 0.4 * 255 = 102, 0.6 * 255 = 153, and 1.0 gives
	// 255.
	const uint8_t Cleared[4] = {51, 102, 153, 255};
	for (uint32_t Y = 0; Y < DeferredHeight; ++Y)
	{
		for (uint32_t X = 0; X < DeferredWidth; ++X)
		{
			for (uint32_t C = 0; C < 4; ++C)
			{
				const uint8_t Want = Case.IsWritten(X, Y) ? WrittenByte : Cleared[C];
				ASSERT_EQ(Pixels[(Y * DeferredWidth + X) * 4 + C], Want) << "texel (" << X << ", " << Y << ") channel " << C;
			}
		}
	}
	DestroyImage(Image);
}

// The cases differ in how the first use treats the old contents. Partial writes and the loading
// pass must preserve the clear colour outside what they write, while whole writes and the clearing
// pass replace it everywhere. The tests with an empty action check that reading alone already
// brings the clear colour out.
INSTANTIATE_TEST_SUITE_P(FirstUses, DeferredClearTest,
	::testing::Values(FDeferredClearCase{"ReadBack", [](FCommandContext&, FImage&) {}, [](uint32_t, uint32_t) { return false; }},
		FDeferredClearCase{"ReadInPlace", [](FCommandContext&, FImage&) {}, [](uint32_t, uint32_t) { return false; }, true},
		FDeferredClearCase{"PartialUpload", UploadBlock, InBlock},
		FDeferredClearCase{"PartialUploadAfterSampling",
			[](FCommandContext& Context, FImage& Image)
			{
				// Makes the sampling layout the first use, so that the partial upload meets an
				// image that has already been made ready for reading.
				TransitionImage(Context, Image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
				UploadBlock(Context, Image);
			},
			InBlock, true},
		FDeferredClearCase{"WholeUpload",
			[](FCommandContext& Context, FImage& Image)
			{
				const std::vector<uint8_t> Bytes(size_t(DeferredWidth) * DeferredHeight * 4, WrittenByte);
				UploadImage(Context, Image, {}, Bytes.data(), DeferredWidth * 4);
			},
			[](uint32_t, uint32_t) { return true; }},
		FDeferredClearCase{"PartialCopy",
			[](FCommandContext& Context, FImage& Image)
			{
				FImageDesc SourceDesc;
				SourceDesc.Width = Block.Width;
				SourceDesc.Height = Block.Height;
				SourceDesc.Usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
				FImage Source = CreateImage(SourceDesc);
				const std::vector<uint8_t> Bytes(size_t(Block.Width) * Block.Height * 4, WrittenByte);
				UploadImage(Context, Source, {}, Bytes.data(), Block.Width * 4);
				CopyImage(Context, Source, Image, {}, 0, 0, Block.X, Block.Y);
				// The copy is only recorded at this point. Destroying its source is still allowed
				// because the backend keeps the objects until the batch that uses them has
				// completed.
				DestroyImage(Source);
			},
			InBlock},
		FDeferredClearCase{"LoadingPass",
			[](FCommandContext& Context, FImage& Image)
			{
				FColorAttachment Attachment;
				Attachment.Image = &Image;
				// No draw follows, so the load operation alone has to find the clear colour in the
				// image.
				Attachment.LoadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
				BeginRendering(Context, {&Attachment, 1});
				EndRendering(Context);
			},
			[](uint32_t, uint32_t) { return false; }},
		FDeferredClearCase{"ClearingPass",
			[](FCommandContext& Context, FImage& Image)
			{
				FColorAttachment Attachment;
				Attachment.Image = &Image;
				Attachment.LoadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
				// 0xab is 171, and 171 / 255 converts back to exactly that byte. All four channels
				// use it, since the comparison expects WrittenByte in alpha too.
				const float Written = WrittenByte / 255.0f;
				Attachment.ClearColor = {{Written, Written, Written, Written}};
				BeginRendering(Context, {&Attachment, 1});
				EndRendering(Context);
			},
			[](uint32_t, uint32_t) { return true; }}),
	[](const ::testing::TestParamInfo<FDeferredClearCase>& Info) { return std::string(Info.param.Name); });

// ---- Drawing --------------------------------------------------------------------------------

// UVs are flipped vertically through the vertex stage's constants, so a missing vertex set
// would show as a flipped (or constant) image.
const char* const VertexSource = R"(
[[vk::binding(0, 0)]] cbuffer VSParams { float4 UVScaleBias; };
struct FVSOut { float4 Position : SV_Position; float2 UV : TEXCOORD0; };
FVSOut MainVS([[vk::location(0)]] float2 Position : POSITION, [[vk::location(1)]] float2 UV : TEXCOORD0)
{
	FVSOut Out;
	Out.Position = float4(Position, 0, 1);
	Out.UV = UV * UVScaleBias.xy + UVScaleBias.zw;
	return Out;
}
)";

// Set 1 with bindings 0, 1 and 2 has to agree with the binding list that DrawTest::SetUp gives the
// pixel stage and with the calls in DrawQuad. A change here must be made in all three places.
const char* const PixelSource = R"(
[[vk::binding(0, 1)]] cbuffer PSParams { float4 Tint; };
[[vk::binding(1, 1)]] Texture2D Tex;
[[vk::binding(2, 1)]] SamplerState Samp;
float4 MainPS(float4 Position : SV_Position, float2 UV : TEXCOORD0) : SV_Target0
{
	return Tex.Sample(Samp, UV) * Tint;
}
)";

std::vector<uint32_t> CompileHlsl(const char* Source, shaderc_shader_kind Kind, const char* Entry)
{
	shaderc::Compiler Compiler;
	shaderc::CompileOptions Options;
	// Makes shaderc parse HLSL; despite its name, CompileGlslToSpv goes by this option.
	Options.SetSourceLanguage(shaderc_source_language_hlsl);
	Options.SetTargetEnvironment(shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_3);
	Options.SetTargetSpirv(shaderc_spirv_version_1_6);
	const shaderc::SpvCompilationResult Result =
		Compiler.CompileGlslToSpv(Source, std::strlen(Source), Kind, "Test.hlsl", Entry, Options);
	// Non-fatal because the function returns a value. After a failure the returned vector is
	// empty, and DrawTest::SetUp stops on that.
	EXPECT_EQ(Result.GetCompilationStatus(), shaderc_compilation_status_success) << Result.GetErrorMessage();
	return {Result.cbegin(), Result.cend()};
}

// Each of the 4 x 2 texels covers 16 x 16 pixels of the target, so no pixel centre lies on the
// border between two texels and point sampling is unambiguous.
constexpr uint32_t TargetWidth = 64;
constexpr uint32_t TargetHeight = 32;
constexpr uint32_t TexWidth = 4;
constexpr uint32_t TexHeight = 2;
// Scale in the first two values, bias in the last two: U stays as it is and V becomes 1 - V.
constexpr float UVScaleBias[4] = {1.0f, -1.0f, 0.0f, 1.0f};
// Different factors for red, green and blue, so that swapped channels or a missing tint show up.
constexpr float Tint[4] = {1.0f, 0.5f, 0.25f, 1.0f};

// Every texel gets its own colour, and no channel leaves the 8-bit range. The last texel (3, 1) is
// {190, 130, 100, 155}.
std::array<uint8_t, 4> TexelColor(uint32_t X, uint32_t Y)
{
	return {uint8_t(40 + 50 * X), uint8_t(30 + 100 * Y), uint8_t(220 - 40 * X), uint8_t(255 - 20 * (X + 2 * Y))};
}

// What a pixel centre of the target samples: point filtering, V flipped by UVScaleBias.
std::array<double, 4> ExpectedPixel(uint32_t X, uint32_t Y)
{
	// For pixel (0, 0), V is 1 - 0.5 / 32 = 0.984, and floor(0.984 * 2) = 1 selects the lower row
	// of the texture. The texel (0, 1) has green 130, so the expected value is 130 / 255 * 0.5,
	// about 0.255.
	const double U = (X + 0.5) / TargetWidth * UVScaleBias[0] + UVScaleBias[2];
	const double V = (Y + 0.5) / TargetHeight * UVScaleBias[1] + UVScaleBias[3];
	const std::array<uint8_t, 4> Texel = TexelColor(uint32_t(std::floor(U * TexWidth)), uint32_t(std::floor(V * TexHeight)));
	std::array<double, 4> Color;
	for (int Channel = 0; Channel < 4; ++Channel)
	{
		Color[Channel] = Texel[Channel] / 255.0 * Tint[Channel];
	}
	return Color;
}

class DrawTest : public VulkanBackendTest
{
protected:
	void SetUp() override
	{
		VulkanBackendTest::SetUp();
		// An ASSERT in the base class returns only from the base function. Without this check the
		// code below would go on with a null Context.
		if (HasFatalFailure())
		{
			return;
		}
		// Static, so the shaders are compiled once per process however many tests use the fixture.
		static const std::vector<uint32_t> VertexSpirv = CompileHlsl(VertexSource, shaderc_vertex_shader, "MainVS");
		static const std::vector<uint32_t> PixelSpirv = CompileHlsl(PixelSource, shaderc_fragment_shader, "MainPS");
		ASSERT_FALSE(VertexSpirv.empty() || PixelSpirv.empty());

		// The binding list repeats what the shader source declares, and nothing here derives one
		// from the other.
		Desc.Vertex = {VertexSpirv, "MainVS", {{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}}};
		Desc.Pixel = {PixelSpirv, "MainPS",
			{{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}, {1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE}, {2, VK_DESCRIPTOR_TYPE_SAMPLER}}};
		// A vertex is four floats, 16 bytes: the position in the first two and the UV from byte 8
		// on, as the attribute offsets below say.
		Desc.VertexBindings = {{0, 4 * sizeof(float), VK_VERTEX_INPUT_RATE_VERTEX}};
		Desc.VertexAttributes = {{0, 0, VK_FORMAT_R32G32_SFLOAT, 0}, {1, 0, VK_FORMAT_R32G32_SFLOAT, 2 * sizeof(float)}};
		Desc.Topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
		// Has to equal the format of the image drawn to. A test that uses another target format
		// must change it first.
		Desc.ColorFormats = {VK_FORMAT_R8G8B8A8_UNORM};

		// Clip (-1, -1) is the top-left corner in Vulkan.
		const float Quad[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
		// The buffer memory is mapped, so the corners are written directly and need no upload
		// command.
		Vertices = CreateBuffer(sizeof(Quad), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
		std::memcpy(Vertices.Mapped, Quad, sizeof(Quad));

		FSamplerDesc SamplerDesc;
		// ExpectedPixel models point sampling, so any linear filter would break the comparison
		// along the texel borders.
		SamplerDesc.MinFilter = SamplerDesc.MagFilter = VK_FILTER_NEAREST;
		SamplerDesc.MipMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
		Sampler = GetSampler(SamplerDesc);
		EXPECT_EQ(GetSampler(SamplerDesc), Sampler) << "samplers are cached by description";

		// Records commands, so it needs the Context that the base SetUp provides.
		Texture = CreateTexture();
	}

	// Destroys its objects before the base class submits and expects no pending destroys; the
	// other order would leave them pending. One test destroys Texture itself, so DestroyImage has
	// to cope with an image whose handles are already null.
	void TearDown() override
	{
		DestroyImage(Texture);
		DestroyBuffer(Vertices);
		VulkanBackendTest::TearDown();
	}

	FImage CreateTexture()
	{
		FImageDesc TexDesc;
		TexDesc.Width = TexWidth;
		TexDesc.Height = TexHeight;
		TexDesc.Usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
		FImage Image = CreateImage(TexDesc);
		std::vector<uint8_t> Texels;
		for (uint32_t Y = 0; Y < TexHeight; ++Y)
		{
			for (uint32_t X = 0; X < TexWidth; ++X)
			{
				const std::array<uint8_t, 4> Color = TexelColor(X, Y);
				// X runs fastest and rows follow without padding, which matches the pitch of
				// TexWidth * 4 passed to the upload.
				Texels.insert(Texels.end(), Color.begin(), Color.end());
			}
		}
		UploadImage(*Context, Image, {}, Texels.data(), TexWidth * 4);
		// DrawQuad does no transition for the texture, so it has to be left in the layout in which
		// shaders sample it.
		TransitionImage(*Context, Image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
		return Image;
	}

	FImage CreateTarget(VkFormat Format)
	{
		FImageDesc TargetDesc;
		TargetDesc.Width = TargetWidth;
		TargetDesc.Height = TargetHeight;
		TargetDesc.Format = Format;
		// Transfer source is needed for the read-back. There is no transfer destination usage, so
		// such a target can be cleared only by a load operation.
		TargetDesc.Usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
		return CreateImage(TargetDesc);
	}

	// One full-target quad; with bBindResources false the shader's sets are left unbound.
	void DrawQuad(FImage& Target, const FGraphicsPipelineDesc& PipelineDesc, VkAttachmentLoadOp LoadOp,
		bool bBindResources = true, VkClearColorValue Clear = {})
	{
		FColorAttachment Attachment;
		Attachment.Image = &Target;
		Attachment.LoadOp = LoadOp;
		Attachment.ClearColor = Clear;
		BeginRendering(*Context, {&Attachment, 1});
		// The pipeline is looked up by description for each draw, so a changed description takes
		// effect without any further step, and an equal one costs no new pipeline.
		BindPipeline(*Context, GetGraphicsPipeline(PipelineDesc));
		BindVertexBuffer(*Context, 0, Vertices);
		if (bBindResources)
		{
			// The quad needs both constant buffers: the vertex one flips V, the pixel one tints.
			// They use the same binding number in different sets.
			SetUniformData(*Context, VertexSet, 0, UVScaleBias, sizeof(UVScaleBias));
			SetUniformData(*Context, PixelSet, 0, Tint, sizeof(Tint));
			SetSampledImage(*Context, PixelSet, 1, Texture.View);
			SetSampler(*Context, PixelSet, 2, Sampler);
		}
		// Four vertices of a triangle strip make the two triangles of the quad.
		Draw(*Context, 4);
		EndRendering(*Context);
	}

	// Every pixel of Target against ExpectedPixel(x, y) * Scale (unclamped: float targets only for Scale > 1).
	void ExpectPixels(FImage& Target, double Scale, double Tolerance)
	{
		const std::vector<uint8_t> Pixels = ReadWholeMip(*Context, Target);
		const uint32_t Bpp = GetBytesPerPixel(Target.Format);
		for (uint32_t Y = 0; Y < TargetHeight; ++Y)
		{
			for (uint32_t X = 0; X < TargetWidth; ++X)
			{
				const std::array<double, 4> Got = DecodeTexel(Target.Format, Pixels.data() + (Y * TargetWidth + X) * Bpp);
				const std::array<double, 4> Want = ExpectedPixel(X, Y);
				for (int Channel = 0; Channel < 4; ++Channel)
				{
					ASSERT_NEAR(Got[Channel], Want[Channel] * Scale, Tolerance)
						<< "pixel (" << X << ", " << Y << ") channel " << Channel;
				}
			}
		}
	}

	FGraphicsPipelineDesc Desc;
	FBuffer Vertices;
	VkSampler Sampler = VK_NULL_HANDLE;
	FImage Texture;
};

TEST_F(DrawTest, TexturedQuadMatchesReference)
{
	FImage Target = CreateTarget(VK_FORMAT_R8G8B8A8_UNORM);
	// The old contents need not be loaded or cleared because the quad covers the whole target.
	DrawQuad(Target, Desc, VK_ATTACHMENT_LOAD_OP_DONT_CARE);
	ExpectPixels(Target, 1.0, 1.0 / 255);
	DestroyImage(Target);
}

TEST_F(DrawTest, UnboundResourcesReadZeros)
{
	FImage Target = CreateTarget(VK_FORMAT_R8G8B8A8_UNORM);
	// The clear colour is nonzero in every channel, so a zero byte can only have been written by
	// the draw. This tells unbound resources that read zero from a draw that did nothing.
	DrawQuad(Target, Desc, VK_ATTACHMENT_LOAD_OP_CLEAR, false, {{0.2f, 0.4f, 0.6f, 0.8f}});
	const std::vector<uint8_t> Pixels = ReadWholeMip(*Context, Target);
	for (size_t Index = 0; Index < Pixels.size(); ++Index)
	{
		ASSERT_EQ(Pixels[Index], 0) << "byte " << Index << ": the dummy tint and texture are zero";
	}
	DestroyImage(Target);
}

TEST_F(DrawTest, PipelinesAreCachedByDescription)
{
	// A target format no other test draws to, so the counts below are this test's own.
	Desc.ColorFormats = {VK_FORMAT_R16G16B16A16_SFLOAT};
	FGraphicsPipelineDesc Additive = Desc;
	// Only the destination factors are changed to ONE, so the pipeline adds its output to what the
	// target already holds.
	Additive.Blend[0].bEnable = true;
	Additive.Blend[0].DstColor = VK_BLEND_FACTOR_ONE;
	Additive.Blend[0].DstAlpha = VK_BLEND_FACTOR_ONE;

	FImage Target = CreateTarget(VK_FORMAT_R16G16B16A16_SFLOAT);
	// Other tests create pipelines too, so the counts are compared with the value at this point.
	const uint32_t Before = GetPipelinesCreatedCount();
	DrawQuad(Target, Desc, VK_ATTACHMENT_LOAD_OP_DONT_CARE);
	DrawQuad(Target, Desc, VK_ATTACHMENT_LOAD_OP_LOAD);
	EXPECT_EQ(GetPipelinesCreatedCount(), Before + 1) << "two draws with one description";
	// The second lookup uses a copy, so the cache has to compare the contents of a description and
	// not its address. The same object must come back.
	EXPECT_EQ(&GetGraphicsPipeline(Desc), &GetGraphicsPipeline(FGraphicsPipelineDesc(Desc)));

	DrawQuad(Target, Additive, VK_ATTACHMENT_LOAD_OP_LOAD);
	EXPECT_EQ(GetPipelinesCreatedCount(), Before + 2) << "a different blend state";
	// Runs without blending and replaces what the additive draw before it left, so that the final
	// sum starts from exactly one copy of the colour.
	DrawQuad(Target, Desc, VK_ATTACHMENT_LOAD_OP_LOAD);
	DrawQuad(Target, Additive, VK_ATTACHMENT_LOAD_OP_LOAD);
	EXPECT_EQ(GetPipelinesCreatedCount(), Before + 2) << "both descriptions seen before";

	// The last two draws: overwrite, then add the same colour again.
	ExpectPixels(Target, 2.0, 1e-3);
	DestroyImage(Target);
}

TEST_F(DrawTest, DestroyingASampledImageWaitsForThePendingDraw)
{
	FImage Target = CreateTarget(VK_FORMAT_R8G8B8A8_UNORM);
	// The draw is recorded but not submitted, so the texture it samples is still needed when the
	// destroy comes.
	DrawQuad(Target, Desc, VK_ATTACHMENT_LOAD_OP_DONT_CARE);

	// Resource destruction may come from any thread.
	const size_t PendingBefore = GetPendingDestroyCount();
	// Joined at once: the point is that another thread makes the call, not that it runs at the
	// same time as the checks.
	std::thread([this] { DestroyImage(Texture); }).join();
	// The handle is cleared immediately, even though the objects behind it live on until the draw
	// has completed.
	EXPECT_EQ(Texture.Image, VK_NULL_HANDLE);
	EXPECT_EQ(GetPendingDestroyCount(), PendingBefore + 3) << "image, view and memory wait for the draw";

	ExpectPixels(Target, 1.0, 1.0 / 255); // submits and waits
	EXPECT_EQ(GetPendingDestroyCount(), 0u);

	// With nothing recorded or in flight, destruction is immediate.
	FImage Unused = CreateTarget(VK_FORMAT_R8G8B8A8_UNORM);
	// The read-back above left nothing in flight and creating a target records no commands, so no
	// batch can hold this image back.
	DestroyImage(Unused);
	EXPECT_EQ(GetPendingDestroyCount(), 0u);
	DestroyImage(Target);
}

// ---- Upload and copy ------------------------------------------------------------------------

struct FCopyCase
{
	// DstMips and DstLayers give the size of the destination image, DstMip and DstLayer the one
	// subresource that receives the copy.
	uint32_t DstMips;
	uint32_t DstLayers;
	uint32_t DstMip;
	uint32_t DstLayer;
};

void PrintTo(const FCopyCase& Case, std::ostream* Out)
{
	*Out << "mip " << Case.DstMip << " layer " << Case.DstLayer;
}

class CopyTest : public VulkanBackendTest, public ::testing::WithParamInterface<FCopyCase>
{
};

TEST_P(CopyTest, UploadCopyReadbackKeepsTheBytes)
{
	const FCopyCase& Case = GetParam();
	constexpr uint32_t SrcWidth = 16, SrcHeight = 8, Bpp = 4;
	// 16 * 4 + 12 = 76 bytes, so code that mistakes the row size for the pitch shifts every row
	// after the first.
	constexpr size_t SrcPitch = SrcWidth * Bpp + 12; // padded rows
	std::vector<uint8_t> Uploaded(SrcPitch * SrcHeight);
	uint32_t Seed = 12345;
	for (uint8_t& Byte : Uploaded)
	{
		// A linear congruential generator that relies on unsigned arithmetic wrapping at 32 bits.
		// The same seed gives the same bytes on each run, and the top byte is taken because the
		// low bits of such a generator repeat quickly.
		Seed = Seed * 1664525u + 1013904223u;
		Byte = uint8_t(Seed >> 24);
	}

	FImageDesc SrcDesc;
	SrcDesc.Width = SrcWidth;
	SrcDesc.Height = SrcHeight;
	SrcDesc.Usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
	FImage Src = CreateImage(SrcDesc);
	UploadImage(*Context, Src, {}, Uploaded.data(), SrcPitch);

	FImageDesc DstDesc;
	DstDesc.Width = 64;
	DstDesc.Height = 32;
	DstDesc.MipLevels = Case.DstMips;
	DstDesc.ArrayLayers = Case.DstLayers;
	DstDesc.Usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
	FImage Dst = CreateImage(DstDesc);
	// Gives all layers a known colour, so that stray writes beside the copied rectangle or into
	// another layer are found.
	ClearColorImage(*Context, Dst, {{1.0f, 0.0f, 1.0f, 1.0f}});

	FImageRegion From;
	From.X = 4;
	From.Y = 2;
	From.Width = 8;
	From.Height = 5;
	// The rectangle covers columns 20 to 27 and rows 9 to 13. It fits into 64 x 32 and also into
	// mip 1, which is 32 x 16, so both cases can use the same position.
	constexpr int32_t DstX = 20, DstY = 9;
	CopyImage(*Context, Src, Dst, From, Case.DstMip, Case.DstLayer, DstX, DstY);

	// Upload then read back, through a sub-rectangle with padded rows.
	{
		FImageRegion Inner;
		Inner.X = 3;
		Inner.Y = 1;
		Inner.Width = 10;
		Inner.Height = 6;
		constexpr size_t OutPitch = 10 * Bpp + 20;
		// The output pitch is 60 bytes, of which 40 hold texels. Only those are compared; the
		// filler marks whatever the read-back did not write.
		std::vector<uint8_t> Read(OutPitch * Inner.Height, 0xCD);
		ReadbackImage(*Context, Src, Inner, Read.data(), OutPitch);
		for (uint32_t Y = 0; Y < Inner.Height; ++Y)
		{
			// Output row 0 is source row 1, so it is compared with the uploaded bytes from 1 * 76
			// + 3 * 4 = 88 on.
			ASSERT_EQ(0, std::memcmp(&Read[Y * OutPitch], &Uploaded[(Y + Inner.Y) * SrcPitch + Inner.X * Bpp], Inner.Width * Bpp))
				<< "source row " << Y + Inner.Y;
		}
	}

	for (uint32_t Layer = 0; Layer < Case.DstLayers; ++Layer)
	{
		const uint32_t Width = GetMipWidth(Dst, Case.DstMip);
		const std::vector<uint8_t> Read = ReadWholeMip(*Context, Dst, Case.DstMip, Layer);
		for (uint32_t Y = 0; Y < GetMipHeight(Dst, Case.DstMip); ++Y)
		{
			for (uint32_t X = 0; X < Width; ++X)
			{
				const bool bCopied = Layer == Case.DstLayer && X >= uint32_t(DstX) && X < DstX + From.Width
					&& Y >= uint32_t(DstY) && Y < DstY + From.Height;
				const uint8_t Magenta[4] = {255, 0, 255, 255};
				// Moves from destination to source coordinates: pixel (20, 9) came from (4, 2), at
				// byte 2 * 76 + 4 * 4 = 168. The subtraction is evaluated only for copied pixels,
				// so it cannot wrap below zero.
				const uint8_t* Want = bCopied
					? &Uploaded[(Y - DstY + From.Y) * SrcPitch + (X - DstX + From.X) * Bpp]
					: Magenta;
				ASSERT_EQ(0, std::memcmp(&Read[(Y * Width + X) * Bpp], Want, Bpp))
					<< "layer " << Layer << " pixel (" << X << ", " << Y << ")" << (bCopied ? " copied" : " cleared");
			}
		}
	}
	DestroyImage(Src);
	DestroyImage(Dst);
}

INSTANTIATE_TEST_SUITE_P(Destinations, CopyTest, ::testing::Values(FCopyCase{1, 1, 0, 0}, FCopyCase{2, 2, 1, 1}),
	[](const ::testing::TestParamInfo<FCopyCase>& Info) {
		// Test names may contain only letters, digits and underscores, so the text from PrintTo
		// with its spaces could not be used here.
		return "Mip" + std::to_string(Info.param.DstMip) + "Layer" + std::to_string(Info.param.DstLayer);
	});

// A large upload into a new image is written in place on several threads, a band of rows each:
// every row must land where it belongs, read at the source's pitch.
TEST_F(VulkanBackendTest, LargeUploadInPlaceKeepsEveryRow)
{
	FImageDesc Desc;
	Desc.Width = 2048;
	// A prime number of rows, so they cannot be divided into equal bands and the remainder is
	// covered as well.
	Desc.Height = 4099;
	// Transfer destination usage is left out on purpose of the in-place path: an upload through a
	// copy command would be a validation error, which TearDown reports.
	Desc.Usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
	FImage Image = CreateImage(Desc);
	ASSERT_NE(Image.Mapped, nullptr) << "images on the CPU device live in mapped host memory";
	const size_t RowBytes = size_t(Desc.Width) * 4;
	// 8192 bytes of texels and 20 of padding. Writing a band with the wrong pitch would shift its
	// rows against the source.
	const size_t Pitch = RowBytes + 20;
	std::vector<uint8_t> Uploaded(Pitch * Desc.Height);
	uint32_t Seed = 987;
	for (uint8_t& Byte : Uploaded)
	{
		Seed = Seed * 1664525u + 1013904223u;
		Byte = uint8_t(Seed >> 24);
	}
	UploadImage(*Context, Image, {}, Uploaded.data(), Pitch);

	std::vector<uint8_t> Read(RowBytes * Desc.Height);
	ReadbackImage(*Context, Image, {}, Read.data(), RowBytes);
	for (uint32_t Y = 0; Y < Desc.Height; ++Y)
	{
		ASSERT_EQ(0, std::memcmp(&Read[Y * RowBytes], &Uploaded[Y * Pitch], RowBytes)) << "row " << Y;
	}
	DestroyImage(Image);
}

// ---- Transient ring ---------------------------------------------------------------------------

TEST_F(VulkanBackendTest, RingWrapsAndReusesOnlyReleasedBytes)
{
	FRing Ring;
	ReplaceRingBuffer(Ring, 1000);
	ASSERT_EQ(Ring.Buffer.Size, 1024u) << "sizes are rounded up to a power of two";
	// Identifies the current buffer. A release carries the generation it belongs to, which is what
	// the last part of this test depends on.
	const uint64_t Generation = Ring.Generation;

	// Release: move the tail to that position first (0: none). Offset -1: the allocation must fail.
	struct FStep
	{
		// A running position that keeps growing across wraps, not an offset into the buffer.
		uint64_t Release;
		VkDeviceSize Size;
		VkDeviceSize Alignment;
		int64_t Offset;
	};
	// The second allocation ends at 512 + 400 = 912, which leaves 112 bytes. After the release up
	// to 400 the next one wraps and takes 0 to 200. The 300 bytes would start at 208 and end at
	// 508, past the released position 400, while 100 bytes end at 308. That end is position 1024 +
	// 308 = 1332, so releasing up to there empties the ring.
	const FStep Steps[] = {
		{0, 400, 16, 0},
		{0, 400, 256, 512},    // aligned past the first
		{0, 200, 16, -1},      // 112 bytes left at the end, the start still in use
		{400, 200, 16, 0},     // the first released: wraps to the start
		{0, 300, 16, -1},      // would overrun the second, still in use
		{0, 100, 16, 208},
		{0, 0, 16, -1},        // nothing to give
		{0, 2048, 16, -1},     // larger than the ring
		{1332, 1024, 16, 0},   // everything released: the whole ring, from the next start
	};
	for (size_t Index = 0; Index < std::size(Steps); ++Index)
	{
		const FStep& Step = Steps[Index];
		if (Step.Release)
		{
			ReleaseRingUpTo(Ring, Generation, Step.Release);
		}
		FRingAllocation Allocation;
		const bool bAllocated = TryAllocateFromRing(Ring, Step.Size, Step.Alignment, Allocation);
		EXPECT_EQ(bAllocated, Step.Offset >= 0) << "step " << Index;
		// Compares the result only when an allocation was both expected and made, as the contents
		// mean nothing after a refusal.
		if (bAllocated && Step.Offset >= 0)
		{
			EXPECT_EQ(Allocation.Offset, VkDeviceSize(Step.Offset)) << "step " << Index;
			EXPECT_EQ(Allocation.Mapped, static_cast<uint8_t*>(Ring.Buffer.Mapped) + Step.Offset) << "step " << Index;
		}
	}

	// A position of an older buffer moves nothing in the new one.
	ReplaceRingBuffer(Ring, 1024);
	FRingAllocation Allocation;
	// Takes the whole new buffer, so any later success could come only from bytes that were
	// released.
	ASSERT_TRUE(TryAllocateFromRing(Ring, 1024, 16, Allocation));
	// 4096 lies far beyond everything allocated, so this release would free the whole ring if its
	// old generation were not recognised.
	ReleaseRingUpTo(Ring, Generation, 4096);
	EXPECT_FALSE(TryAllocateFromRing(Ring, 16, 16, Allocation)) << "a release from the replaced buffer freed bytes of the new one";
	DestroyRing(Ring);
}

TEST_F(VulkanBackendTest, UploadsThroughAFullRingKeepTheirBytes)
{
	// Forty 256 KiB uploads: the first twenty in one batch, more than a fresh ring holds, so that it
	// moves to bigger buffers while the batch still reads the old ones; then one batch each, not
	// waited for, so that the ring fills, waits for batches and wraps.
	constexpr uint32_t Size = 256, Count = 40;
	std::vector<FImage> Images;
	std::vector<std::vector<uint8_t>> Uploaded;
	FImageDesc Desc;
	Desc.Width = Size;
	Desc.Height = Size;
	Desc.Usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
	for (uint32_t Index = 0; Index < Count; ++Index)
	{
		// The reference is valid only within this pass, since the next emplace_back may move the
		// vectors.
		std::vector<uint8_t>& Bytes = Uploaded.emplace_back(size_t(Size) * Size * 4);
		// A different seed for each image, so that bytes which end up in the wrong image are
		// noticed.
		uint32_t Seed = 977 * (Index + 1);
		for (uint8_t& Byte : Bytes)
		{
			Seed = Seed * 1664525u + 1013904223u;
			Byte = uint8_t(Seed >> 24);
		}
		Images.push_back(CreateImage(Desc));
		UploadImage(*Context, Images.back(), {}, Bytes.data(), size_t(Size) * 4);
		// The first twenty uploads add up to 20 * 256 KiB = 5 MiB in a single batch. From there on
		// each upload is submitted by itself.
		if (Index >= Count / 2)
		{
			Submit(*Context, false);
		}
	}
	for (uint32_t Index = 0; Index < Count; ++Index)
	{
		// Compares inside EXPECT_TRUE because EXPECT_EQ would try to print the contents of both
		// vectors on a mismatch.
		EXPECT_TRUE(ReadWholeMip(*Context, Images[Index]) == Uploaded[Index]) << "image " << Index;
		DestroyImage(Images[Index]);
	}
}

TEST_F(VulkanBackendTest, StagingOfAPendingBatchIsNotReused)
{
	// The first batch waits on the host before its copy runs, so its staging bytes are still
	// needed while the second batch takes ring space of its own.
	constexpr uint32_t Size = 128;
	FImageDesc Desc;
	Desc.Width = Size;
	Desc.Height = Size;
	Desc.Usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
	FImage First = CreateImage(Desc);
	FImage Second = CreateImage(Desc);
	const std::vector<uint8_t> FirstBytes(size_t(Size) * Size * 4, 0x11);
	const std::vector<uint8_t> SecondBytes(size_t(Size) * Size * 4, 0x22);

	VkEventCreateInfo EventInfo = {VK_STRUCTURE_TYPE_EVENT_CREATE_INFO};
	VkEvent Event;
	ASSERT_EQ(vkCreateEvent(GetDevice().Device, &EventInfo, nullptr, &Event), VK_SUCCESS);
	VkMemoryBarrier2 HostToCopy = {VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
	// An event that is set by the host has to be waited for with the host as the source stage.
	HostToCopy.srcStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
	HostToCopy.srcAccessMask = VK_ACCESS_2_HOST_WRITE_BIT;
	HostToCopy.dstStageMask = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
	HostToCopy.dstAccessMask = VK_ACCESS_2_TRANSFER_READ_BIT;
	VkDependencyInfo Dependency = {VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
	Dependency.memoryBarrierCount = 1;
	Dependency.pMemoryBarriers = &HostToCopy;
	// Recorded ahead of the upload in the same batch, so the copy cannot start before the event is
	// set.
	vkCmdWaitEvents2(GetCommandBuffer(*Context), 1, &Event, &Dependency);
	UploadImage(*Context, First, {}, FirstBytes.data(), size_t(Size) * 4);
	// Must not wait: the event is set only further down, so waiting here would never end. The same
	// goes for the second submit.
	Submit(*Context, false);

	UploadImage(*Context, Second, {}, SecondBytes.data(), size_t(Size) * 4);
	Submit(*Context, false);
	// Set after both uploads have taken their staging space. Any earlier, and the first copy might
	// already be finished, with nothing left to overwrite.
	ASSERT_EQ(vkSetEvent(GetDevice().Device, Event), VK_SUCCESS);

	EXPECT_TRUE(ReadWholeMip(*Context, First) == FirstBytes) << "the second upload overwrote the first one's staging";
	EXPECT_TRUE(ReadWholeMip(*Context, Second) == SecondBytes);
	// Vulkan destroys the event at once, without the deferral that DestroyImage has. The
	// read-backs above have waited for the batch that uses it.
	vkDestroyEvent(GetDevice().Device, Event, nullptr);
	DestroyImage(First);
	DestroyImage(Second);
}

// Kilobytes of private anonymous pages in the mappings that overlap [Begin, End): a page only
// read so far maps the shared zero page, resident but not among them.
size_t AnonymousKilobytes(uintptr_t Begin, uintptr_t End)
{
	std::ifstream Maps("/proc/self/smaps");
	size_t Kilobytes = 0;
	bool bOverlaps = false;
	for (std::string Line; std::getline(Maps, Line);)
	{
		uintptr_t From = 0;
		uintptr_t To = 0;
		char Dash = 0;
		std::istringstream Fields(Line);
		// A mapping starts with a line such as "7f00-7f80 rw-p", followed by lines of the form
		// "Name: value". Some of those names begin with a hex digit, like the A of "Anonymous", so
		// a number alone does not prove a header and the dash has to be checked as well.
		if (Fields >> std::hex >> From >> Dash >> To && Dash == '-')
		{
			// Stays in force for the detail lines up to the next header. Both ranges are
			// half-open, so mappings that merely touch do not count.
			bOverlaps = From < End && To > Begin;
		}
		else if (bOverlaps && Line.rfind("Anonymous:", 0) == 0)
		{
			// Skips the ten characters of "Anonymous:"; stoul then passes over the blanks and
			// stops at the unit. A mapping counts in full even if it overlaps only partly, so the
			// sum can exceed the size of the range.
			Kilobytes += std::stoul(Line.substr(10));
		}
	}
	return Kilobytes;
}

// A new image's memory is faulted in ahead of the device's first touch, on other threads while
// the host already writes to it and another new image is freed: once that has ended every page
// is resident and writable, and what was written meanwhile is still there.
TEST_F(VulkanBackendTest, NewImageMemoryIsFaultedInKeepingWhatIsWritten)
{
	FImageDesc Desc;
	Desc.Width = 2048;
	Desc.Height = 2048;
	Desc.Format = VK_FORMAT_R32G32B32A32_SFLOAT;
	Desc.Usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
	FImage Freed = CreateImage(Desc);
	FImage Image = CreateImage(Desc);
	ASSERT_NE(Image.Mapped, nullptr) << "images on the CPU device live in mapped host memory";
	// Destroyed right after creation, so that its memory may be released while pages of it are
	// still being faulted in.
	DestroyImage(Freed);
	Submit(*Context, true);
	ASSERT_EQ(GetPendingDestroyCount(), 0u);
	const size_t Bytes = size_t(Image.RowPitch) * Desc.Height;
	// Writes into the first few MiB only: the rest is faulted in by the workers alone, so that pages
	// they only read in (the shared zero page, not memory of this image) show.
	constexpr size_t Stride = size_t(1) << 20;
	const size_t Written = std::min(Bytes, size_t(4) << 20);
	for (size_t Offset = 0; Offset < Written; Offset += Stride)
	{
		// Touches one byte per MiB, at most four in all, with values from 0x5a to 0x5d. Pages that
		// were cleared or replaced by a worker afterwards would lose them.
		Image.Mapped[Offset] = uint8_t(0x5a + Offset / Stride);
	}
	// Needed before looking at the pages, since the workers may still be busy with them.
	WaitForFaultIns();

	const uintptr_t Page = uintptr_t(sysconf(_SC_PAGESIZE));
	// mincore accepts only an address on a page boundary, so the start is rounded down. The mask
	// works because the page size is a power of two.
	const uintptr_t Begin = reinterpret_cast<uintptr_t>(Image.Mapped) & ~(Page - 1);
	const uintptr_t End = reinterpret_cast<uintptr_t>(Image.Mapped) + Bytes;
	// One entry for each page, rounded up: with 4096-byte pages, a range of 8193 bytes needs 3.
	std::vector<unsigned char> Resident((End - Begin + Page - 1) / Page);
	ASSERT_EQ(mincore(reinterpret_cast<void*>(Begin), End - Begin, Resident.data()), 0);
	// Only the lowest bit says whether a page is resident; the others carry no defined meaning.
	EXPECT_EQ(std::count_if(Resident.begin(), Resident.end(), [](unsigned char Flags) { return (Flags & 1) == 0; }), 0)
		<< "pages of " << Resident.size() << " not faulted in";
	// Residency alone would also accept the shared zero page. At least is enough, because the
	// count covers whole mappings and may include neighbouring memory.
	EXPECT_GE(AnonymousKilobytes(Begin, End), (End - Begin) / 1024) << "pages faulted in for reading only";
	for (size_t Offset = 0; Offset < Written; Offset += Stride)
	{
		ASSERT_EQ(Image.Mapped[Offset], uint8_t(0x5a + Offset / Stride)) << "byte " << Offset;
	}
	DestroyImage(Image);
}

// ---- The error counter itself ----------------------------------------------------------------

TEST_F(VulkanBackendTest, ValidationErrorsAreCounted)
{
	// A zero-sized buffer is invalid usage that every driver survives.
	VkBufferCreateInfo Info = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
	Info.size = 0;
	Info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
	VkBuffer Buffer = VK_NULL_HANDLE;
	const VkResult Result = vkCreateBuffer(GetDevice().Device, &Info, nullptr, &Buffer);
	// Greater rather than exactly one more, as a single wrong call can produce several messages.
	EXPECT_GT(GetValidationErrorCount(), ErrorsBefore);
	// The driver may create the buffer in spite of the error, and then it has to be destroyed, or
	// it would be reported as leaked at shutdown.
	if (Result == VK_SUCCESS)
	{
		vkDestroyBuffer(GetDevice().Device, Buffer, nullptr);
	}
	// Accepts the errors provoked here as the new baseline, so that TearDown does not fail the
	// test for them. It has to come after the last call that may raise the counter.
	ErrorsBefore = GetValidationErrorCount();
}
} // namespace
