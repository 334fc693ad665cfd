#pragma once

#include "SceneView.h"

// A view as the renderer keeps it, with the rectangle it renders.
class FViewInfo : public FSceneView
{
public:
	explicit FViewInfo(const FSceneViewInitOptions& InitOptions) : FSceneView(InitOptions), ViewRect(InitOptions.GetViewRect()) {}

	FIntRect ViewRect;
};
