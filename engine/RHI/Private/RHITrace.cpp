/*
 * Turns recorded RHI commands into readable text, for instance to print or compare a trace. The
 * trace's ToString walks its entries in order and lets each one format itself, and an entry starts
 * from its command name and appends the fields which that command uses. The two name functions
 * return string literals, so callers have nothing to free.
 */
#include "RHICommandList.h"
#include "PixelFormat.h"

const TCHAR* GetTraceCommandName(ERHITraceCommand Command)
{
	switch (Command)
	{
	case ERHITraceCommand::Transition: return TEXT("Transition");
	case ERHITraceCommand::BeginRenderPass: return TEXT("BeginRenderPass");
	case ERHITraceCommand::EndRenderPass: return TEXT("EndRenderPass");
	case ERHITraceCommand::SetGraphicsPipelineState: return TEXT("SetGraphicsPipelineState");
	case ERHITraceCommand::SetShaderTexture: return TEXT("SetShaderTexture");
	case ERHITraceCommand::SetShaderSampler: return TEXT("SetShaderSampler");
	case ERHITraceCommand::SetShaderResourceViewParameter: return TEXT("SetShaderResourceViewParameter");
	case ERHITraceCommand::SetShaderParameter: return TEXT("SetShaderParameter");
	case ERHITraceCommand::SetStreamSource: return TEXT("SetStreamSource");
	case ERHITraceCommand::DrawPrimitive: return TEXT("DrawPrimitive");
	case ERHITraceCommand::CopyTexture: return TEXT("CopyTexture");
	case ERHITraceCommand::UpdateTexture: return TEXT("UpdateTexture");
	case ERHITraceCommand::PushBreadcrumb: return TEXT("PushBreadcrumb");
	case ERHITraceCommand::PopBreadcrumb: return TEXT("PopBreadcrumb");
	case ERHITraceCommand::PushEvent: return TEXT("PushEvent");
	case ERHITraceCommand::PopEvent: return TEXT("PopEvent");
	case ERHITraceCommand::SetViewport: return TEXT("SetViewport");
	case ERHITraceCommand::CreateShaderResourceView: return TEXT("CreateShaderResourceView");
	}
	// The switch has no default, so a value outside the listed commands ends up here and still
	// yields printable text.
	return TEXT("Unknown");
}

const TCHAR* GetRHIAccessName(ERHIAccess Access)
{
	switch (Access)
	{
	case ERHIAccess::Unknown: return TEXT("Unknown");
	case ERHIAccess::SRVMask: return TEXT("SRVMask");
	case ERHIAccess::SRVGraphics: return TEXT("SRVGraphics");
	case ERHIAccess::SRVCompute: return TEXT("SRVCompute");
	case ERHIAccess::CopySrc: return TEXT("CopySrc");
	case ERHIAccess::CopyDest: return TEXT("CopyDest");
	case ERHIAccess::RTV: return TEXT("RTV");
	case ERHIAccess::WritableMask: return TEXT("WritableMask");
	case ERHIAccess::ReadableMask: return TEXT("ReadableMask");
	case ERHIAccess::UAVMask: return TEXT("UAVMask");
	// The switch compares the whole value, so an access equal to none of the listed ones prints as
	// "Mixed".
	default: return TEXT("Mixed");
	}
}

FString FRHITraceEntry::ToString() const
{
	FString Out(GetTraceCommandName(Command));
	switch (Command)
	{
	case ERHITraceCommand::Transition:
		// The resource is printed as an address and never dereferenced, so formatting does not
		// need it to be alive.
		Out += FString::Printf(TEXT(" %p %s -> %s"), Resource, GetRHIAccessName(AccessBefore), GetRHIAccessName(AccessAfter));
		break;
	case ERHITraceCommand::BeginRenderPass:
		Out += FString::Printf(TEXT(" \"%s\" targets=%u action=%u"), *Name, Count, uint32(Action));
		break;
	case ERHITraceCommand::PushEvent:
	case ERHITraceCommand::PushBreadcrumb:
	case ERHITraceCommand::PopBreadcrumb:
		Out += FString::Printf(TEXT(" \"%s\""), *Name);
		break;
	case ERHITraceCommand::SetShaderTexture:
	case ERHITraceCommand::SetShaderSampler:
	case ERHITraceCommand::SetShaderResourceViewParameter:
		Out += FString::Printf(TEXT(" slot=%u %p"), Index, Resource);
		break;
	case ERHITraceCommand::SetShaderParameter:
		Out += FString::Printf(TEXT(" buffer=%u offset=%u bytes=%u"), BufferIndex, Index, Count);
		break;
	case ERHITraceCommand::DrawPrimitive:
		// Draws reuse general fields: Index holds the base, Count the primitives and BufferIndex
		// the instances. Index 0, Count 2 and BufferIndex 1 give "DrawPrimitive base=0
		// primitives=2 instances=1".
		Out += FString::Printf(TEXT(" base=%u primitives=%u instances=%u"), Index, Count, BufferIndex);
		break;
	// Commands without a case, such as EndRenderPass or CopyTexture, print their bare name.
	default:
		break;
	}
	return Out;
}

FString FRHICommandTrace::ToString() const
{
	FString Out;
	for (const FRHITraceEntry& Traced : Entries)
	{
		Out += Traced.ToString();
		// The last entry gets a newline too, and an empty trace gives an empty string.
		Out += TEXT("\n");
	}
	return Out;
}
