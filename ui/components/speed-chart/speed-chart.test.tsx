// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/react'
import { afterEach, describe, expect, it } from 'vitest'
import { SpeedChart } from './speed-chart'
import { type SpeedSample, addSample, createSpeedHistory, endProject } from '../../lib/speed-history'

afterEach(cleanup)

const MIB = 1_048_576

function history(samples: Partial<SpeedSample>[]) {
  return samples.reduce(
    (h, s) =>
      addSample(h, {
        x: 0,
        speed: MIB,
        elapsedMs: 0,
        projectIndex: 0,
        doneBytes: 0,
        copying: true,
        deleting: false,
        ...s,
      }),
    createSpeedHistory(),
  )
}

const twoProjects = history([
  { x: 0.005, elapsedMs: 1500 },
  { x: 0.3, speed: 2 * MIB, elapsedMs: 3000 },
  { x: 0.5, speed: 3 * MIB, elapsedMs: 400, projectIndex: 1 },
])

describe('SpeedChart', () => {
  it('is a progress bar with the whole percentage and the given value text', () => {
    render(<SpeedChart history={twoProjects} front={0.509} idle={false} valueText="50 %, 3 MB/s, about 1m 00s left" />)
    const bar = screen.getByRole('progressbar', { name: 'Sync progress' })
    expect(bar.getAttribute('aria-valuemin')).toBe('0')
    expect(bar.getAttribute('aria-valuemax')).toBe('100')
    expect(bar.getAttribute('aria-valuenow')).toBe('50')
    expect(bar.getAttribute('aria-valuetext')).toBe('50 %, 3 MB/s, about 1m 00s left')
    expect(bar.tabIndex).toBe(0)
  })

  it('shows "Preparing…" and no scale before the first point', () => {
    const { container } = render(<SpeedChart history={createSpeedHistory()} front={0} idle valueText="0 %" />)
    expect(screen.getByText('Preparing…')).toBeTruthy()
    expect(container.querySelectorAll('[data-slot="scale-label"]')).toHaveLength(0)
    expect(container.querySelector('[data-slot="speed-line"]')).toBeNull()
    expect(container.querySelector('[data-slot="current-dot"]')).toBeNull()
  })

  it('draws the line, its scale, one border per later project and the pulsing current dot', () => {
    const { container } = render(<SpeedChart history={twoProjects} front={0.5} idle={false} valueText="50 %" />)
    expect(screen.queryByText('Preparing…')).toBeNull()
    expect([...container.querySelectorAll('[data-slot="scale-label"]')].map((l) => l.textContent)).toEqual([
      '0',
      '0.6 MB/s',
      '1.2 MB/s',
    ])
    expect(container.querySelectorAll('[data-slot="project-boundary"]')).toHaveLength(1)
    expect(container.querySelectorAll('[data-slot="grid-line"]')).toHaveLength(3)
    expect(container.querySelector('[data-slot="speed-line"]')?.getAttribute('d')).toBeTruthy()
    expect(container.querySelector('[data-slot="current-ring"]')).not.toBeNull()
    expect(container.querySelector('[data-slot="speed-tag"]')?.textContent).toBe('Speed 3 MB/s')
  })

  it('has no ring and no speed tag while speed is idle', () => {
    const { container } = render(<SpeedChart history={twoProjects} front={0.5} idle valueText="50 %" />)
    expect(container.querySelector('[data-slot="current-ring"]')).toBeNull()
    expect(container.querySelector('[data-slot="speed-tag"]')).toBeNull()
  })

  it('has no speed tag without a live reading of the running project', () => {
    const stopped = endProject(twoProjects, 0.7, 1, true)
    const { container } = render(<SpeedChart history={stopped} front={0.7} idle={false} valueText="70 %" />)
    expect(container.querySelector('[data-slot="speed-tag"]')).toBeNull()
  })

  it('walks the points with the keyboard and names their project', () => {
    render(
      <SpeedChart history={twoProjects} front={0.5} projectNames={['Game', 'Tools']} idle={false} valueText="50 %" />,
    )
    const bar = screen.getByRole('progressbar')
    bar.focus()
    fireEvent.keyDown(bar, { key: 'ArrowRight' })
    const tooltip = () => document.querySelector('[data-slot="chart-tooltip"]')?.textContent
    expect(tooltip()).toBe('50% doneSpeed3 MB/sElapsed3.4sProjectTools')
    fireEvent.keyDown(bar, { key: 'Home' })
    expect(tooltip()).toBe('0% doneSpeed1 MB/sElapsed1.5sProjectGame')
    fireEvent.keyDown(bar, { key: 'Escape' })
    expect(tooltip()).toBeUndefined()
  })

  it('shows an em dash for the lead-in without a reading and no project row for a single project', () => {
    const late = history([{ x: 0.3, elapsedMs: 2000 }])
    render(<SpeedChart history={late} front={0.3} idle={false} valueText="30 %" />)
    const bar = screen.getByRole('progressbar')
    fireEvent.keyDown(bar, { key: 'Home' })
    expect(document.querySelector('[data-slot="chart-tooltip"]')?.textContent).toBe('29% doneSpeed—Elapsed2s')
  })

  it('clears the selection when focus leaves', () => {
    render(<SpeedChart history={twoProjects} front={0.5} idle={false} valueText="50 %" />)
    const bar = screen.getByRole('progressbar')
    fireEvent.keyDown(bar, { key: 'End' })
    expect(document.querySelector('[data-slot="chart-tooltip"]')).not.toBeNull()
    fireEvent.blur(bar)
    expect(document.querySelector('[data-slot="chart-tooltip"]')).toBeNull()
  })
})
