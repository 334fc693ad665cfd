// Reflection of compiled SPIR-V: what the engine layer needs to bind parameters by name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ShaderCompilerBackend
{

enum class EStage : uint8_t
{
	Vertex,
	Pixel,
	Compute,
};

enum class EScalarType : uint8_t
{
	Unknown,
	Float,
	Int,
	UInt,
	Bool,
	Struct,
};

// The SPIR-V decoration as written. glslang maps HLSL rows to SPIR-V columns, so under
// `#pragma pack_matrix(row_major)` a matrix is decorated ColMajor and each HLSL row is contiguous.
enum class EMatrixDecoration : uint8_t
{
	None,
	ColMajor,
	RowMajor,
};

struct FUniformMember
{
	std::string Name;
	uint32_t Offset = 0;
	uint32_t Size = 0; // declared size, array elements and matrix padding included
	// False when the entry point never reads the member: callers treat it as unbound.
	bool bActive = false;
	EScalarType ScalarType = EScalarType::Unknown;
	uint32_t Rows = 1;    // HLSL rows: 1 for scalars and vectors
	uint32_t Columns = 1; // HLSL columns: the vector size for vectors
	std::vector<uint32_t> ArrayDims; // outermost first; empty when not an array
	uint32_t ArrayStride = 0;
	EMatrixDecoration MatrixDecoration = EMatrixDecoration::None;
	uint32_t MatrixStride = 0;

	bool operator==(const FUniformMember&) const = default;
};

struct FUniformBlock
{
	std::string Name; // type name: "$Global" for the loose parameters
	uint32_t Set = 0;
	uint32_t Binding = 0;
	uint32_t Size = 0;
	std::vector<FUniformMember> Members;

	bool operator==(const FUniformBlock&) const = default;
};

enum class EResourceKind : uint8_t
{
	Texture,                // Texture2D and friends: a sampled image without sampler
	Sampler,                // SamplerState
	CombinedTextureSampler, // only from GLSL-style sources
	StorageTexture,         // RWTexture2D
	StorageBuffer,          // StructuredBuffer, RWStructuredBuffer, ByteAddressBuffer
};

enum class ETextureDim : uint8_t
{
	None,
	Dim1D,
	Dim2D,
	Dim3D,
	Cube,
	Buffer,
};

struct FResource
{
	std::string Name;
	EResourceKind Kind = EResourceKind::Texture;
	uint32_t Set = 0;
	uint32_t Binding = 0;
	ETextureDim Dim = ETextureDim::None;
	bool bArrayed = false;
	uint32_t DescriptorCount = 1;

	bool operator==(const FResource&) const = default;
};

struct FStageInput
{
	std::string Name;
	uint32_t Location = 0;
	EScalarType ScalarType = EScalarType::Unknown;
	uint32_t Components = 0;

	bool operator==(const FStageInput&) const = default;
};

struct FReflection
{
	std::vector<FUniformBlock> UniformBlocks;
	std::vector<FResource> Resources;
	std::vector<FStageInput> Inputs; // vertex shaders only; built-ins excluded

	bool operator==(const FReflection&) const = default;
};

// Vertex resources live in set 0, pixel resources in set 1, so the two stages never collide.
uint32_t DescriptorSetForStage(EStage Stage);

// Moves every resource of the module to `Set` and renumbers bindings 0..N-1 in their original
// order, patching the decoration words in place. False (with Errors) if the module does not parse.
bool AssignDescriptorSet(std::vector<uint32_t>& Spirv, uint32_t Set, std::string& Errors);

// True if the module has an entry point of this name for this stage.
bool HasEntryPoint(const std::vector<uint32_t>& Spirv, const std::string& EntryPoint, EStage Stage);

// Reflects the resources the entry point really uses.
bool Reflect(const std::vector<uint32_t>& Spirv, EStage Stage, FReflection& Out, std::string& Errors);

const FUniformBlock* FindGlobalBlock(const FReflection& Reflection);
const FUniformBlock* FindUniformBlock(const FReflection& Reflection, std::string_view Name);
const FUniformMember* FindMember(const FUniformBlock& Block, std::string_view Name);
const FResource* FindResource(const FReflection& Reflection, std::string_view Name);

// Byte offset of HLSL element [Row][Col] of a matrix member, following its decoration.
uint32_t HlslMatrixElementOffset(const FUniformMember& Member, uint32_t Row, uint32_t Col);

} // namespace ShaderCompilerBackend
