"""Tarnvik Blue for Krita: the action tarnvik_blue (Filter > Tarnvik Blue) recolours the active
paint layer, or the selection on it, into a new layer above it."""

from krita import Krita

from .extension import TarnvikBlueExtension

Krita.instance().addExtension(TarnvikBlueExtension(Krita.instance()))
