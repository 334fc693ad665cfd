#pragma once

#include "CoreMinimal.h"

enum EShowFlagInitMode
{
	ESFIM_Game,
	ESFIM_Editor,
	ESFIM_VREditing,
	ESFIM_All0,
};

// What a view draws. Only the mode it was made for is kept here.
struct FEngineShowFlags
{
	explicit FEngineShowFlags(EShowFlagInitMode InitMode) : Mode(InitMode), Game(InitMode == ESFIM_Game ? 1 : 0), Editor(InitMode == ESFIM_Editor ? 1 : 0) {}

	EShowFlagInitMode Mode;
	uint32 Game : 1;
	uint32 Editor : 1;
};
