// The frame composer repaints whole when the frame's inputs change, and
// otherwise copies only the boxes of what moved from the picture under the
// sprites, drawing there only what reaches into them.
import { describe, expect, it } from 'vitest';
import { FrameComposer, type FramePicture } from './frameComposer';
import { fakeCanvas } from './fakeCanvas.test-util';
import { reachesInto } from './frameBoxes';
import type { Box, Sprite } from './render';

const W = 400;
const H = 300;
const box = (x0: number, y0: number, x1: number, y1: number): Box => ({ x0, y0, x1, y1 });
const sprite = (name: string, b: Box): Sprite => ({ box: b, sig: `${name}@${b.x0},${b.y0}`, draw: (c) => c.fillText(name, b.x0, b.y0) });

function setup() {
  const base = fakeCanvas('base');
  const screen = fakeCanvas('screen');
  const composer = new FrameComposer(() => ({ canvas: base as unknown as HTMLCanvasElement, ctx: base.getContext() }));
  const frame = (parts: Partial<FramePicture> = {}): FramePicture => {
    const sprites = parts.sprites ?? { layered: [], markers: [sprite('marker', box(10, 10, 20, 20))] };
    return {
      key: ['k'], bounds: null, sprites, over: [], layerChange: null, minimapChanged: false, minimapBox: box(250, 200, 394, 294),
      wholeOnly: false,
      paintBase: (c) => c.fillRect(0, 0, W, H),
      paintOver: (c, b) => {
        for (const s of [...sprites.layered, ...sprites.markers]) if (!b || reachesInto(s.box, b)) s.draw(c);
      },
      ...parts,
    };
  };
  const compose = (f: FramePicture, resized = false) => {
    screen.log.length = 0;
    base.log.length = 0;
    composer.compose(screen.getContext(), W, H, resized, f);
    return { screen: [...screen.log], base: [...base.log] };
  };
  return { composer, frame, compose };
}

describe('frame composer', () => {
  it('paints the first frame whole, then only the boxes where a sprite was and is', () => {
    const { frame, compose } = setup();
    expect(compose(frame())).toEqual({ screen: ['fillRect(0,0,400,300)', 'fillText("marker",10,10)'], base: [] });
    // The marker moved: the base is painted once, and its old and new boxes copied from it.
    const moved = frame({ sprites: { layered: [], markers: [sprite('marker', box(100, 50, 110, 60))] } });
    const step = compose(moved);
    expect(step.base).toEqual(['fillRect(0,0,400,300)']);
    expect(step.screen.filter((l) => l.startsWith('drawImage') || l.startsWith('fillText'))).toEqual([
      'drawImage(base,10,10,10,10,10,10,10,10)',
      'drawImage(base,100,50,10,10,100,50,10,10)',
      'fillText("marker",100,50)',
    ]);
    // Nothing moved: nothing is painted, on the canvas or the base.
    expect(compose(moved)).toEqual({ screen: [], base: [] });
  });

  it('repaints the base only within a changed box of the path layer', () => {
    const { frame, compose } = setup();
    compose(frame());
    compose(frame({ sprites: { layered: [], markers: [sprite('marker', box(30, 30, 40, 40))] } }));
    const laid = compose(frame({ sprites: { layered: [], markers: [sprite('marker', box(30, 30, 40, 40))] }, layerChange: box(200, 100, 220, 120) }));
    expect(laid.base).toEqual(['save()', 'beginPath()', 'rect(200,100,20,20)', 'clip()', 'fillRect(0,0,400,300)', 'restore()']);
    expect(laid.screen.filter((l) => l.startsWith('drawImage'))).toEqual(['drawImage(base,200,100,20,20,200,100,20,20)']);
  });

  it('paints whole on new inputs, a new size, a whole new layer, measuring, or after being told to forget', () => {
    const cases: [string, (s: ReturnType<typeof setup>) => ReturnType<ReturnType<typeof setup>['compose']>][] = [
      ['new inputs', (s) => s.compose(s.frame({ key: ['other'] }))],
      ['a new size', (s) => s.compose(s.frame(), true)],
      ['a new path layer', (s) => s.compose(s.frame({ layerChange: 'all' }))],
      ['measuring', (s) => s.compose(s.frame({ wholeOnly: true }))],
      ['forgotten', (s) => {
        s.composer.forget();
        return s.compose(s.frame());
      }],
    ];
    for (const [note, run] of cases) {
      const s = setup();
      s.compose(s.frame());
      expect(run(s).screen, note).toEqual(['fillRect(0,0,400,300)', 'fillText("marker",10,10)']);
    }
  });

  it('repaints the minimap box when the minimap changed or the bounds moved', () => {
    const { frame, compose } = setup();
    compose(frame());
    const mapBox = 'drawImage(base,250,200,144,94,250,200,144,94)';
    expect(compose(frame({ minimapChanged: true })).screen).toContain(mapBox);
    expect(compose(frame({ bounds: { minX: 0, maxX: 1, minZ: 0, maxZ: 1 } })).screen).toContain(mapBox);
    // Equal bounds by value repaint nothing.
    expect(compose(frame({ bounds: { minX: 0, maxX: 1, minZ: 0, maxZ: 1 } })).screen).toEqual([]);
  });
});
