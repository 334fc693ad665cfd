/*
 * Gathers what a pass needs to describe its view. ConstructionValues is filled through chained
 * setters and copied into an FSceneViewFamily; FSceneViewInitOptions then names that family and is
 * copied into an FSceneView. Family and views refer to each other by raw pointer and neither owns
 * the other, so a family must outlive its views' use of it.
 */
#pragma once

// The scene views of the engine, as far as passes that draw without a scene use them.

#include "CoreMinimal.h"
#include "Misc/GameTime.h"
#include "RenderResource.h"
#include "RHIDefinitions.h"
#include "ShowFlags.h"

class FSceneInterface;
class FSceneView;

// Views rendered together: target, scene, show flags, time and gamma.
class FSceneViewFamily
{
public:
	struct ConstructionValues
	{
		ConstructionValues(const FRenderTarget* InRenderTarget, FSceneInterface* InScene, const FEngineShowFlags& InEngineShowFlags)
			: RenderTarget(InRenderTarget), Scene(InScene), EngineShowFlags(InEngineShowFlags)
		{
		}

		// Returns this object so that calls chain, as in SetTime(T).SetGammaCorrection(2.2f); a
		// value left unset keeps its default.
		ConstructionValues& SetTime(const FGameTime& InTime)
		{
			Time = InTime;
			return *this;
		}
		ConstructionValues& SetGammaCorrection(float InGammaCorrection)
		{
			GammaCorrection = InGammaCorrection;
			return *this;
		}
		ConstructionValues& SetRealtimeUpdate(bool Value)
		{
			bRealtimeUpdate = Value;
			return *this;
		}

		// Borrowed, as is Scene: the family copies the pointers, not the objects.
		const FRenderTarget* RenderTarget;
		FSceneInterface* Scene;
		FEngineShowFlags EngineShowFlags;
		FGameTime Time;
		float GammaCorrection = 1.0f;
		bool bRealtimeUpdate = false;
	};

	explicit FSceneViewFamily(const ConstructionValues& CVS)
		: RenderTarget(CVS.RenderTarget), Scene(CVS.Scene), EngineShowFlags(CVS.EngineShowFlags), Time(CVS.Time), GammaCorrection(CVS.GammaCorrection),
		  bRealtimeUpdate(CVS.bRealtimeUpdate)
	{
	}

	const FGameTime& GetTime() const { return Time; }

	// Not filled by FSceneView's constructor, which sees the family as const; whoever makes a view
	// must add it here for the family to list it.
	TArray<const FSceneView*> Views;
	const FRenderTarget* RenderTarget;
	FSceneInterface* Scene;
	FEngineShowFlags EngineShowFlags;
	FGameTime Time;
	float GammaCorrection;
	bool bRealtimeUpdate;
};

struct FSceneViewInitOptions
{
	// Must be set before an FSceneView is made from these options, because its constructor checks
	// for null.
	const FSceneViewFamily* ViewFamily = nullptr;
	FVector ViewOrigin = FVector::ZeroVector;
	FMatrix ViewRotationMatrix = FMatrix::Identity;
	FMatrix ProjectionMatrix = FMatrix::Identity;
	int32 StereoViewIndex = INDEX_NONE;

	void SetViewRectangle(const FIntRect& InViewRect) { ViewRect = InViewRect; }
	const FIntRect& GetViewRect() const { return ViewRect; }

private:
	FIntRect ViewRect;
};

// One view of a family: its rectangle and matrices.
class FSceneView
{
public:
	explicit FSceneView(const FSceneViewInitOptions& InitOptions)
		: Family(InitOptions.ViewFamily), UnscaledViewRect(InitOptions.GetViewRect()), UnconstrainedViewRect(InitOptions.GetViewRect()),
		  ViewOrigin(InitOptions.ViewOrigin), ViewRotationMatrix(InitOptions.ViewRotationMatrix), ProjectionMatrix(InitOptions.ProjectionMatrix),
		  StereoViewIndex(InitOptions.StereoViewIndex)
	{
		check(Family);
	}
	virtual ~FSceneView() = default;

	const FSceneViewFamily* Family;
	// Both rectangles start as copies of the options' one rectangle.
	FIntRect UnscaledViewRect;
	FIntRect UnconstrainedViewRect;
	FVector ViewOrigin;
	FMatrix ViewRotationMatrix;
	FMatrix ProjectionMatrix;
	// INDEX_NONE outside stereo rendering.
	int32 StereoViewIndex;
};
