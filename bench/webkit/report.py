# Prints the figures of view_playback.js: each as a ratio to the run's idle
# frame loop and to its target.
import json
import sys

r = json.loads(sys.argv[1])
if not isinstance(r, dict) or 'error' in r:
    sys.exit('view_playback: ' + json.dumps(r))

idle = r['idle']['frame']['median']
plain = r['plain']['frame']['median']
TARGET_FRAME = 1000 / 60


def fps(ms):
    return 1000 / ms if ms else float('inf')


def frames(name, f):
    fr, wk = f['frame'], f['work']
    print('%-34s %6.1f fps (frame median %5.1f ms, p95 %5.1f, max %5.1f, %d frames), %.2fx the idle frame, %.2fx the plain canvas frame, '
          '%.2fx the 60 fps frame; script per frame median %.1f ms, p95 %.1f'
          % (name, fps(fr['median']), fr['median'], fr['p95'], fr['max'], fr['n'], fr['median'] / idle, fr['median'] / plain,
             fr['median'] / TARGET_FRAME, wk.get('median', 0), wk.get('p95', 0)))
    pt = f.get('paint')
    if pt:
        print('%-34s   layers repainted %d times; %d stroke calls, %.0f ms in them' % ('', pt['layers'], pt['strokes'], pt['strokeMs']))
    for src, d in f.get('slow', [])[:2]:
        print('%-34s   longest callback %.0f ms: %s' % ('', d, src.replace('\n', ' ')[:110]))


print('webkit view and playback: two channels of %d moves (counters %s, %s), canvas %dx%d'
      % (r['moves'], r['totals'][0], r['totals'][1], r['size'][0], r['size'][1]))
print('%-34s %6.1f fps (frame median %5.1f ms) <- baseline' % ('idle loop, empty programs', fps(idle), idle))
frames('plain canvas redrawn each frame', r['plain'])
frames('idle loop, programs shown', r['idleLoaded'])
frames('panning (one drag step a frame)', r['pan'])
for n, ms in enumerate(r['ahead']):
    print('%-34s %6.1f ms (%s build once the programs settled, before measuring is switched on), %.2fx the 50 ms target'
          % ('snap index, built ahead', ms, 'the first (cold)' if n == 0 else 'a later', ms / 50))
print('%-34s %6.1f ms median of 5 (max %.1f; moves stored in the core), %.2fx the 50 ms target'
      % ('snap index, typed build', r['typed']['median'], r['typed']['max'], r['typed']['median'] / 50))
ix = r['indexFrame']
print('%-34s %6.1f ms (longest frame work after measuring is switched on), %.2fx the 50 ms target'
      % ('measuring switched on, in the view', ix['max'], ix['max'] / 50))
if ix.get('paint'):
    print('%-34s   in those frames: layers repainted %d times; %d stroke calls, %.0f ms in them'
          % ('', ix['paint']['layers'], ix['paint']['strokes'], ix['paint']['strokeMs']))
hv = r['hover']
print('%-34s %6.2f ms work per pointer frame median (query, read-out, repaint), p95 %.2f; %.2fx the 0.5 ms target'
      % ('snap query frames, in the view', hv['work']['median'], hv['work']['p95'], hv['work']['median'] / 0.5))
frames('measuring, pointer moving', hv)
j = r['json']
print('%-34s %6.1f ms median of 5 (JSON parse of %d+%d moves included), %.2fx the 50 ms target'
      % ('snap index, core JSON call', j['build']['median'], j['moves'][0], j['moves'][1], j['build']['median'] / 50))
print('%-34s %6.4f ms per query (%d of 2000 found; a bare JSON call costs %.4f ms), %.2fx the 0.5 ms target'
      % ('snap query, core JSON call', j['query'], j['found'], j['call'], j['query'] / 0.5))
frames('playback at 4x', r['play'])
print('%-34s counters %s -> %s over the measured frames, playing=%s, 4x active=%s'
      % ('', ' '.join(r['playBefore']), ' '.join(r['playAfter']), r['playing'], r['speed']))
if r.get('playRepaints'):
    print('%-34s layers repainted at counters: %s' % ('', ', '.join(r['playRepaints'])))
print('%-34s %6.0f ms from the paste into both editors to both counters showing the totals (the pastes themselves %.0f + %.0f ms)'
      % ('load of both programs', r['loaded'], r['paste'][0], r['paste'][1]))
for d, src in r.get('loadSlow', []):
    print('%-34s   long task %.0f ms: %s' % ('', d, src.replace('\n', ' ')[:110]))
if 'loadTotal' in r:
    print('%-34s   timer and frame callbacks of 20 ms or more: %.0f ms in all' % ('', r['loadTotal']))
