/*
 * Reads and patches SPIR-V modules through the SPIRV-Cross C API. Each of AssignDescriptorSet,
 * HasEntryPoint and Reflect parses the words afresh into its own FSpvcModule. AssignDescriptorSet
 * must run before Reflect, because it changes the set and binding numbers that Reflect reports.
 * Reflect copies names and numbers out of the library's memory, so its result outlives the module,
 * and the Find functions and HlslMatrixElementOffset work on that result alone.
 */
#include "ShaderReflection.h"

#include <spirv_cross_c.h>

#include <algorithm>
#include <tuple>

namespace ShaderCompilerBackend
{
namespace
{

// One parsed module with its SPIRV-Cross compiler; errors collect into a string, never thrown.
struct FSpvcModule
{
	// Owns the compiler, the resource lists and the strings obtained through it; they all become
	// invalid when it is destroyed.
	spvc_context Context = nullptr;
	spvc_compiler Compiler = nullptr;
	std::string Errors;

	FSpvcModule() = default;
	// A copy would destroy the same context twice, and the error callback holds the address of
	// this object's Errors.
	FSpvcModule(const FSpvcModule&) = delete;
	FSpvcModule& operator=(const FSpvcModule&) = delete;
	~FSpvcModule()
	{
		if (Context)
		{
			spvc_context_destroy(Context);
		}
	}

	// Call once per object: a second call would replace Context without destroying the first one.
	bool Parse(const std::vector<uint32_t>& Spirv)
	{
		// A SPIR-V header is five words long and starts with this magic number; shorter or foreign
		// input is refused before a context is created.
		if (Spirv.size() < 5 || Spirv[0] != 0x07230203u)
		{
			Errors += "not a SPIR-V module\n";
			return false;
		}
		if (spvc_context_create(&Context) != SPVC_SUCCESS)
		{
			Errors += "spvc_context_create failed\n";
			return false;
		}
		// Installed right after the context is created, so failures from here on add their own
		// text to Errors and the returns below need not.
		spvc_context_set_error_callback(
			Context,
			[](void* UserData, const char* Message)
			{
				*static_cast<std::string*>(UserData) += std::string(Message) + "\n";
			},
			&Errors);
		spvc_parsed_ir Ir = nullptr;
		if (spvc_context_parse_spirv(Context, Spirv.data(), Spirv.size(), &Ir) != SPVC_SUCCESS)
		{
			return false;
		}
		// No backend is needed, since nothing is translated back to source. The compiler takes
		// over the parsed module.
		return spvc_context_create_compiler(Context, SPVC_BACKEND_NONE, Ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &Compiler) ==
			   SPVC_SUCCESS;
	}
};

SpvExecutionModel ExecutionModelFor(EStage Stage)
{
	switch (Stage)
	{
	case EStage::Vertex:
		return SpvExecutionModelVertex;
	case EStage::Pixel:
		return SpvExecutionModelFragment;
	case EStage::Compute:
		return SpvExecutionModelGLCompute;
	}
	// Matches no real entry point, so HasEntryPoint answers false for an unknown stage.
	return SpvExecutionModelMax;
}

// Copies the list, but the name pointers inside still belong to the context. A failed query looks
// the same as a module without resources of that type.
std::vector<spvc_reflected_resource> ResourceList(spvc_resources Resources, spvc_resource_type Type)
{
	const spvc_reflected_resource* List = nullptr;
	size_t Count = 0;
	if (spvc_resources_get_resource_list_for_type(Resources, Type, &List, &Count) != SPVC_SUCCESS)
	{
		return {};
	}
	return std::vector<spvc_reflected_resource>(List, List + Count);
}

// Every resource type that carries a DescriptorSet/Binding pair.
constexpr spvc_resource_type DescriptorResourceTypes[] = {
	SPVC_RESOURCE_TYPE_UNIFORM_BUFFER,
	SPVC_RESOURCE_TYPE_STORAGE_BUFFER,
	SPVC_RESOURCE_TYPE_SEPARATE_IMAGE,
	SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS,
	SPVC_RESOURCE_TYPE_SAMPLED_IMAGE,
	SPVC_RESOURCE_TYPE_STORAGE_IMAGE,
	SPVC_RESOURCE_TYPE_SUBPASS_INPUT,
	SPVC_RESOURCE_TYPE_ACCELERATION_STRUCTURE,
};

// Widths are folded together: 16, 32 and 64-bit floats all become Float, so the size has to be
// taken from elsewhere.
EScalarType ScalarTypeOf(spvc_basetype Base)
{
	switch (Base)
	{
	case SPVC_BASETYPE_FP16:
	case SPVC_BASETYPE_FP32:
	case SPVC_BASETYPE_FP64:
		return EScalarType::Float;
	case SPVC_BASETYPE_INT8:
	case SPVC_BASETYPE_INT16:
	case SPVC_BASETYPE_INT32:
	case SPVC_BASETYPE_INT64:
		return EScalarType::Int;
	case SPVC_BASETYPE_UINT8:
	case SPVC_BASETYPE_UINT16:
	case SPVC_BASETYPE_UINT32:
	case SPVC_BASETYPE_UINT64:
		return EScalarType::UInt;
	case SPVC_BASETYPE_BOOLEAN:
		return EScalarType::Bool;
	case SPVC_BASETYPE_STRUCT:
		return EScalarType::Struct;
	default:
		return EScalarType::Unknown;
	}
}

ETextureDim TextureDimOf(SpvDim Dim)
{
	switch (Dim)
	{
	case SpvDim1D:
		return ETextureDim::Dim1D;
	case SpvDim2D:
		return ETextureDim::Dim2D;
	case SpvDim3D:
		return ETextureDim::Dim3D;
	case SpvDimCube:
		return ETextureDim::Cube;
	case SpvDimBuffer:
		return ETextureDim::Buffer;
	default:
		return ETextureDim::None;
	}
}

// SPIRV-Cross lists array dimensions innermost first.
std::vector<uint32_t> ArrayDimsOf(spvc_type Type)
{
	const unsigned Count = spvc_type_get_num_array_dimensions(Type);
	std::vector<uint32_t> Dims;
	// Counts down so the outermost dimension comes first, as in the HLSL declaration: for X[2][3]
	// the library lists 3, 2 and this returns 2, 3. A dimension that is not a literal, such as a
	// specialization constant, is stored as 0.
	for (unsigned Index = Count; Index-- > 0;)
	{
		Dims.push_back(spvc_type_array_dimension_is_literal(Type, Index) ? spvc_type_get_array_dimension(Type, Index) : 0u);
	}
	return Dims;
}

// Two ids are in play: Resource.id is the variable, which carries set, binding and usage, while
// base_type_id is the struct, which carries the member names and layout.
FUniformBlock ReflectBlock(spvc_compiler Compiler, const spvc_reflected_resource& Resource)
{
	FUniformBlock Block;
	// The block goes by its type's name, not the variable's; this is the name FindUniformBlock
	// compares.
	const char* TypeName = spvc_compiler_get_name(Compiler, Resource.base_type_id);
	Block.Name = TypeName ? TypeName : "";
	Block.Set = spvc_compiler_get_decoration(Compiler, Resource.id, SpvDecorationDescriptorSet);
	Block.Binding = spvc_compiler_get_decoration(Compiler, Resource.id, SpvDecorationBinding);

	const spvc_type BlockType = spvc_compiler_get_type_handle(Compiler, Resource.base_type_id);
	size_t BlockSize = 0;
	spvc_compiler_get_declared_struct_size(Compiler, BlockType, &BlockSize);
	Block.Size = static_cast<uint32_t>(BlockSize);

	const spvc_buffer_range* Ranges = nullptr;
	size_t RangeCount = 0;
	// Lists the members that the shader code accesses. The others stay in the block with bActive
	// false, since they still take up space in the buffer.
	spvc_compiler_get_active_buffer_ranges(Compiler, Resource.id, &Ranges, &RangeCount);

	const unsigned MemberCount = spvc_type_get_num_member_types(BlockType);
	for (unsigned Index = 0; Index < MemberCount; ++Index)
	{
		FUniformMember Member;
		const char* Name = spvc_compiler_get_member_name(Compiler, Resource.base_type_id, Index);
		// The library may return null, from which a std::string must not be built.
		Member.Name = Name ? Name : "";
		spvc_compiler_type_struct_member_offset(Compiler, BlockType, Index, &Member.Offset);
		size_t MemberSize = 0;
		spvc_compiler_get_declared_struct_member_size(Compiler, BlockType, Index, &MemberSize);
		Member.Size = static_cast<uint32_t>(MemberSize);
		Member.bActive = std::any_of(Ranges, Ranges + RangeCount, [Index](const spvc_buffer_range& Range) { return Range.index == Index; });

		const spvc_type MemberType = spvc_compiler_get_type_handle(Compiler, spvc_type_get_member_type(BlockType, Index));
		Member.ScalarType = ScalarTypeOf(spvc_type_get_basetype(MemberType));
		// HLSL rows are SPIR-V columns (glslang transposes), HLSL columns the SPIR-V vector size.
		const unsigned SpirvColumns = spvc_type_get_columns(MemberType);
		const unsigned VectorSize = spvc_type_get_vector_size(MemberType);
		// A float3x4 arrives as 3 SPIR-V columns of 4 components and is stored as Rows 3, Columns
		// 4. A float3 has a single column and is stored as Rows 1, Columns 3.
		Member.Rows = SpirvColumns;
		Member.Columns = VectorSize;
		Member.ArrayDims = ArrayDimsOf(MemberType);
		// Only arrays carry an ArrayStride decoration; asking for it on another member is an error
		// in the library.
		if (!Member.ArrayDims.empty())
		{
			spvc_compiler_type_struct_member_array_stride(Compiler, BlockType, Index, &Member.ArrayStride);
		}
		// Vectors and scalars have one column and no matrix layout, so their decoration and stride
		// keep the defaults.
		if (SpirvColumns > 1)
		{
			if (spvc_compiler_has_member_decoration(Compiler, Resource.base_type_id, Index, SpvDecorationRowMajor))
			{
				Member.MatrixDecoration = EMatrixDecoration::RowMajor;
			}
			else if (spvc_compiler_has_member_decoration(Compiler, Resource.base_type_id, Index, SpvDecorationColMajor))
			{
				Member.MatrixDecoration = EMatrixDecoration::ColMajor;
			}
			spvc_compiler_type_struct_member_matrix_stride(Compiler, BlockType, Index, &Member.MatrixStride);
		}
		Block.Members.push_back(std::move(Member));
	}
	return Block;
}

} // namespace

// AssignDescriptorSet numbers bindings from 0 in every module, so a vertex and a pixel shader used
// together would clash if they shared a set. Vertex and compute use set 0.
uint32_t DescriptorSetForStage(EStage Stage)
{
	return Stage == EStage::Pixel ? 1u : 0u;
}

// Moves every descriptor of the module into Set and renumbers the bindings without gaps, across
// all resource types. The words are patched one resource at a time, so after a failure Spirv may
// be partly changed and should be discarded, as CompileImpl does.
bool AssignDescriptorSet(std::vector<uint32_t>& Spirv, uint32_t Set, std::string& Errors)
{
	FSpvcModule Module;
	spvc_resources Resources = nullptr;
	if (!Module.Parse(Spirv) || spvc_compiler_create_shader_resources(Module.Compiler, &Resources) != SPVC_SUCCESS)
	{
		Errors += "cannot parse SPIR-V to assign descriptor sets: " + Module.Errors;
		return false;
	}

	struct FSlot
	{
		uint32_t OldSet;
		uint32_t OldBinding;
		spvc_variable_id Id;
		std::string Name;
	};
	std::vector<FSlot> Slots;
	// Covers resources the entry point does not use as well, so they cannot keep an old binding
	// that collides with a new one.
	for (spvc_resource_type Type : DescriptorResourceTypes)
	{
		for (const spvc_reflected_resource& Resource : ResourceList(Resources, Type))
		{
			Slots.push_back({spvc_compiler_get_decoration(Module.Compiler, Resource.id, SpvDecorationDescriptorSet),
							 spvc_compiler_get_decoration(Module.Compiler, Resource.id, SpvDecorationBinding), Resource.id,
							 Resource.name ? Resource.name : ""});
		}
	}
	// Keeps the order of the original registers. Ids are unique, so they settle resources that
	// share a set and binding, and the same module gets the same numbers each time.
	std::sort(Slots.begin(), Slots.end(), [](const FSlot& A, const FSlot& B) {
		return std::tie(A.OldSet, A.OldBinding, A.Id) < std::tie(B.OldSet, B.OldBinding, B.Id);
	});

	// Offsets point into the words we parsed, so patching the copy in place is exact.
	uint32_t NextBinding = 0;
	for (const FSlot& Slot : Slots)
	{
		unsigned SetWord = 0;
		unsigned BindingWord = 0;
		// Both decorations must exist in the module, because patching replaces words and cannot
		// insert an instruction.
		if (!spvc_compiler_get_binary_offset_for_decoration(Module.Compiler, Slot.Id, SpvDecorationDescriptorSet, &SetWord) ||
			!spvc_compiler_get_binary_offset_for_decoration(Module.Compiler, Slot.Id, SpvDecorationBinding, &BindingWord) ||
			SetWord >= Spirv.size() || BindingWord >= Spirv.size())
		{
			Errors += "resource '" + Slot.Name + "' has no DescriptorSet/Binding decoration to patch\n";
			return false;
		}
		Spirv[SetWord] = Set;
		// Original pairs (0,0), (0,3) and (1,0) become bindings 0, 1 and 2.
		Spirv[BindingWord] = NextBinding++;
	}
	return true;
}

bool HasEntryPoint(const std::vector<uint32_t>& Spirv, const std::string& EntryPoint, EStage Stage)
{
	FSpvcModule Module;
	// A module that cannot be parsed gives the same answer as one without the entry point.
	if (!Module.Parse(Spirv))
	{
		return false;
	}
	const spvc_entry_point* EntryPoints = nullptr;
	size_t Count = 0;
	if (spvc_compiler_get_entry_points(Module.Compiler, &EntryPoints, &Count) != SPVC_SUCCESS)
	{
		return false;
	}
	return std::any_of(EntryPoints, EntryPoints + Count, [&](const spvc_entry_point& Entry) {
		// The name alone is not enough: an entry point of another stage may carry it too.
		return Entry.execution_model == ExecutionModelFor(Stage) && EntryPoint == Entry.name;
	});
}

bool Reflect(const std::vector<uint32_t>& Spirv, EStage Stage, FReflection& Out, std::string& Errors)
{
	// Cleared first, so results of an earlier call do not mix in. After a failure Out is empty.
	Out = {};
	FSpvcModule Module;
	if (!Module.Parse(Spirv))
	{
		Errors += "cannot parse SPIR-V for reflection: " + Module.Errors;
		return false;
	}

	// Only what the entry point statically uses: an unused texture is absent, not reported idle.
	spvc_set Active = nullptr;
	spvc_resources Resources = nullptr;
	if (spvc_compiler_get_active_interface_variables(Module.Compiler, &Active) != SPVC_SUCCESS ||
		spvc_compiler_create_shader_resources_for_active_variables(Module.Compiler, &Resources, Active) != SPVC_SUCCESS)
	{
		Errors += "reflection failed: " + Module.Errors;
		return false;
	}

	for (const spvc_reflected_resource& Resource : ResourceList(Resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER))
	{
		Out.UniformBlocks.push_back(ReflectBlock(Module.Compiler, Resource));
	}

	// Subpass inputs and acceleration structures are numbered by AssignDescriptorSet but are not
	// in this table, so they do not reach Out.Resources.
	const std::pair<spvc_resource_type, EResourceKind> Kinds[] = {
		{SPVC_RESOURCE_TYPE_SEPARATE_IMAGE, EResourceKind::Texture},
		{SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS, EResourceKind::Sampler},
		{SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, EResourceKind::CombinedTextureSampler},
		{SPVC_RESOURCE_TYPE_STORAGE_IMAGE, EResourceKind::StorageTexture},
		{SPVC_RESOURCE_TYPE_STORAGE_BUFFER, EResourceKind::StorageBuffer},
	};
	for (const auto& [Type, Kind] : Kinds)
	{
		for (const spvc_reflected_resource& Resource : ResourceList(Resources, Type))
		{
			FResource Entry;
			Entry.Name = Resource.name ? Resource.name : "";
			Entry.Kind = Kind;
			Entry.Set = spvc_compiler_get_decoration(Module.Compiler, Resource.id, SpvDecorationDescriptorSet);
			Entry.Binding = spvc_compiler_get_decoration(Module.Compiler, Resource.id, SpvDecorationBinding);
			const spvc_type VariableType = spvc_compiler_get_type_handle(Module.Compiler, Resource.type_id);
			for (uint32_t Dim : ArrayDimsOf(VariableType))
			{
				// T[2][3] multiplies the count by 6. A dimension reported as 0 makes the whole
				// count 0.
				Entry.DescriptorCount *= Dim;
			}
			// Samplers and buffers have no image type to ask, so Dim and bArrayed keep their
			// defaults for them.
			if (Kind == EResourceKind::Texture || Kind == EResourceKind::CombinedTextureSampler || Kind == EResourceKind::StorageTexture)
			{
				// base_type_id is the type without its array dimensions, which is where the image
				// properties are found.
				const spvc_type ImageType = spvc_compiler_get_type_handle(Module.Compiler, Resource.base_type_id);
				Entry.Dim = TextureDimOf(spvc_type_get_image_dimension(ImageType));
				Entry.bArrayed = spvc_type_get_image_arrayed(ImageType);
			}
			Out.Resources.push_back(std::move(Entry));
		}
	}
	// The loop above groups by kind; sorting puts the resources in binding order regardless of
	// kind.
	std::sort(Out.Resources.begin(), Out.Resources.end(),
			  [](const FResource& A, const FResource& B) { return std::tie(A.Set, A.Binding) < std::tie(B.Set, B.Binding); });

	// Inputs are gathered for vertex shaders alone; for the other stages the list stays empty.
	if (Stage == EStage::Vertex)
	{
		for (const spvc_reflected_resource& Resource : ResourceList(Resources, SPVC_RESOURCE_TYPE_STAGE_INPUT))
		{
			// System values such as the vertex index are supplied by the pipeline and have no
			// location to feed.
			if (spvc_compiler_has_decoration(Module.Compiler, Resource.id, SpvDecorationBuiltIn))
			{
				continue;
			}
			const spvc_type Type = spvc_compiler_get_type_handle(Module.Compiler, Resource.type_id);
			FStageInput Input;
			Input.Name = Resource.name ? Resource.name : "";
			Input.Location = spvc_compiler_get_decoration(Module.Compiler, Resource.id, SpvDecorationLocation);
			Input.ScalarType = ScalarTypeOf(spvc_type_get_basetype(Type));
			Input.Components = spvc_type_get_vector_size(Type);
			Out.Inputs.push_back(std::move(Input));
		}
		std::sort(Out.Inputs.begin(), Out.Inputs.end(),
				  [](const FStageInput& A, const FStageInput& B) { return A.Location < B.Location; });
	}
	return true;
}

// Returns a pointer into Reflection, valid while that object lives and its blocks are unchanged;
// null if no block has the name.
const FUniformBlock* FindUniformBlock(const FReflection& Reflection, std::string_view Name)
{
	for (const FUniformBlock& Block : Reflection.UniformBlocks)
	{
		if (Block.Name == Name)
		{
			return &Block;
		}
	}
	return nullptr;
}

const FUniformBlock* FindGlobalBlock(const FReflection& Reflection)
{
	// Loose global variables are gathered in a block of this name. The result is null when the
	// shader uses none of them, since Reflect leaves out unused blocks.
	return FindUniformBlock(Reflection, "$Global");
}

const FUniformMember* FindMember(const FUniformBlock& Block, std::string_view Name)
{
	for (const FUniformMember& Member : Block.Members)
	{
		if (Member.Name == Name)
		{
			return &Member;
		}
	}
	return nullptr;
}

const FResource* FindResource(const FReflection& Reflection, std::string_view Name)
{
	for (const FResource& Resource : Reflection.Resources)
	{
		if (Resource.Name == Name)
		{
			return &Resource;
		}
	}
	return nullptr;
}

// Byte offset of element [Row][Col] as written in HLSL, for a member that is not an array; for an
// array the caller has to add the element's own offset. With Offset 16 and MatrixStride 16,
// element [1][2] lies at 16 + 2*16 + 1*4 = 52 for RowMajor and at 16 + 1*16 + 2*4 = 40 for
// ColMajor.
uint32_t HlslMatrixElementOffset(const FUniformMember& Member, uint32_t Row, uint32_t Col)
{
	constexpr uint32_t ComponentSize = 4; // half is 32-bit unless 16-bit types are enabled
	switch (Member.MatrixDecoration)
	{
	case EMatrixDecoration::RowMajor: // a SPIR-V row is an HLSL column
		return Member.Offset + Col * Member.MatrixStride + Row * ComponentSize;
	case EMatrixDecoration::ColMajor: // a SPIR-V column is an HLSL row
	case EMatrixDecoration::None:
		break;
	}
	return Member.Offset + Row * Member.MatrixStride + Col * ComponentSize;
}

} // namespace ShaderCompilerBackend
